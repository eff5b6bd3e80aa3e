// qfjs studio's page: the editor, the pictures, the parameters and the
// run's output, talking to the studio over one WebSocket. A change to the
// script or a parameter starts a run after a short pause in typing; the
// studio terminates a run still going when a newer one comes.
import { Connection, ImageKind } from "./connection.js";
import { clearErrors, createEditor, showError } from "./editor.js";
import { errorPlace } from "./errors.js";
import { OutputPane } from "./output.js";
import { ParamsPanel } from "./params.js";
import { Preview } from "./preview.js";
import { ResultPanel } from "./result_panel.js";

const PAUSE_MS = 250;
const byId = (id) => document.getElementById(id);

// What tests and curious authors can read: every run with its times
// (performance.now() milliseconds): requested (the pause ended and the run
// was sent), result (the result arrived), shown (the frame that paints the
// new preview; 0 for a run that failed or showed no picture), latency
// (shown - requested), and the script's result code; image and drawn say
// when the picture arrived and when it was put on its canvas, full when the
// full picture replaced a reduced preview.
const studio = { runs: [], shownRunId: 0, lastResult: null, ready: false };
window.qfjsStudio = studio;

let editor = null;
let scriptPath = "";
let runId = 0;
let timer = null;
let dirty = false;
let pendingPicture = null;

const output = new OutputPane({
    output: byId("output"),
    statusLine: byId("status-line"),
    progress: byId("progress"),
    progressBar: byId("progress-bar"),
    errorBox: byId("error-box"),
});
const preview = new Preview({
    source: { canvas: byId("source-canvas"), scroller: byId("source-scroller") },
    result: { canvas: byId("result-canvas"), scroller: byId("result-scroller") },
    zoomLabel: byId("zoom-level"),
    readout: byId("readout"),
});
const params = new ParamsPanel(byId("params"), () => scheduleRun());
const connection = new Connection({
    onOpen: () => {
        setState("connected");
        connection.send({ type: "source" });
        runNow();
    },
    onClose: () => setState("connection lost: reconnecting…"),
    onText: handleMessage,
    onImage: handleImage,
});
const results = new ResultPanel({
    layers: byId("layers"),
    frames: byId("frames"),
    onLayer: (path) => connection.send({ type: "layer", id: results.runId, path, tag: ++layerTag }),
    onComposite: () => lastResultImage && preview.showResult(lastResultImage),
    onFrames: (id) => connection.send({ type: "frames", id }),
    showFrame: (image) => preview.showResult(image),
});
let layerTag = 0;
let lastResultImage = null;

function setState(text) {
    byId("run-state").textContent = text;
}

function setDirty(value) {
    dirty = value;
    byId("modified").hidden = !dirty;
}

function scheduleRun() {
    if (!byId("live").checked) return;
    clearTimeout(timer);
    timer = setTimeout(runNow, PAUSE_MS);
}

// A run now; with { debug: true } the run waits for a debugger before its
// first statement (the Debug button), and the page shows where to attach.
function runNow(options) {
    clearTimeout(timer);
    if (!editor || !connection.open) return;
    const debug = options !== undefined && options.debug === true;
    const id = ++runId;
    studio.runs.push({ id, requested: performance.now(), result: 0, image: 0, drawn: 0, shown: 0, full: 0, latency: 0, runMs: 0, scriptResult: null });
    connection.send({ type: "run", id, script: editor.state.doc.toString(), params: params.values(), scale: preview.scale, debug });
    setState(debug ? "starting the debugger…" : "running…");
    byId("stop").disabled = false;
}

function record(id) {
    return studio.runs.find((run) => run.id === id);
}

function handleMessage(message) {
    switch (message.type) {
        case "started":
            if (message.id === runId) output.clear();
            break;
        case "output":
            if (message.id === runId) output.lines(message.lines);
            break;
        case "debugger":
            if (message.id === runId) {
                output.debuggerWaiting(message.url, message.devtools);
                setState("waiting for a debugger");
            }
            break;
        case "progress":
            if (message.id === runId) output.report(message.done, message.total);
            break;
        case "result":
            if (message.id === runId && !message.superseded) showResult(message);
            break;
        case "source":
            byId("source-info").textContent = `${message.names.join(", ")} · ${describe(message.picture)}`;
            break;
        case "source-error":
            output.error("The pictures could not be opened", { message: message.message });
            break;
        case "run-error":
            output.error("The run could not start", { message: message.message });
            finishRun();
            break;
        default:
            break;
    }
}

function describe(picture) {
    let text = `${picture.width} × ${picture.height} ${picture.type}`;
    if (picture.layers) text += `, ${picture.layers.length} layer${picture.layers.length === 1 ? "" : "s"}`;
    if (picture.frames) text += `, ${picture.frames.length} frames`;
    return text;
}

function finishRun() {
    byId("stop").disabled = true;
    output.finished();
}

function showResult(message) {
    finishRun();
    const run = record(message.id);
    if (run) {
        run.result = performance.now();
        run.runMs = message.runMs || 0;
        run.scriptResult = message.scriptResult ?? null;
    }
    studio.lastResult = message;
    // New declarations give new controls, whose values the next run gets.
    if (message.declarations !== undefined && params.setDeclarations(message.declarations)) scheduleRun();
    const failed = message.status !== 0 || message.scriptResult !== 0;
    byId("result-canvas").classList.toggle("stale", failed);
    if (failed) {
        const place = errorPlace(message, scriptPath);
        const where = place.line > 0 ? ` at line ${place.line}` : place.file ? ` in ${place.file}:${place.fileLine}` : "";
        output.error(`The script failed${where} (result ${message.scriptResult ?? message.status})`, place);
        if (place.line > 0) showError(editor, place);
        else clearErrors(editor);
        setState(`failed after ${Math.round(message.runMs || 0)} ms`);
        return;
    }
    clearErrors(editor);
    // (Also takes away where a debugger attached, once the run is over.)
    if (message.note) output.note(message.note);
    else output.hideError();
    if (!message.picture) {
        setState(`ran in ${Math.round(message.runMs)} ms; no picture`);
        return;
    }
    byId("result-info").textContent = describe(message.picture);
    pendingPicture = message;
    setState(`ran in ${Math.round(message.runMs)} ms`);
}

function handleImage(image) {
    if (image.kind === ImageKind.source) {
        preview.showSource(image);
    } else if (image.kind === ImageKind.result) {
        // The full picture after a reduced preview of the run shown.
        if (!pendingPicture && image.runId === (studio.shownRunId >>> 0) && lastResultImage &&
            image.width > lastResultImage.width) {
            lastResultImage = image;
            preview.showResult(image);
            const run = record(studio.shownRunId);
            if (run) run.full = performance.now();
            return;
        }
        if (!pendingPicture || image.runId !== (pendingPicture.id >>> 0)) return;
        const message = pendingPicture;
        pendingPicture = null;
        const run = record(message.id);
        if (run) run.image = performance.now();
        lastResultImage = image;
        preview.showResult(image);
        results.show(message.id, message.picture);
        if (run) run.drawn = performance.now();
        // The preview is on screen with the frame whose callbacks run next.
        requestAnimationFrame(() => {
            if (run) {
                run.shown = performance.now();
                run.latency = run.shown - run.requested;
                setState(`ran in ${Math.round(run.runMs)} ms, shown ${Math.round(run.latency)} ms after the pause`);
            }
            studio.shownRunId = message.id;
            document.body.dataset.shownRun = String(message.id);
            // A reduced preview: the full picture comes next, for zooming
            // in and for the exact pixel under the pointer.
            if (image.width !== image.fullWidth && message.id === runId) connection.send({ type: "full", id: message.id });
        });
    } else if (image.kind === ImageKind.frame) {
        results.frameImage(image);
    } else if (image.kind === ImageKind.layer) {
        if (image.tag === layerTag) preview.showResult(image);
    }
}

async function post(url, body) {
    const response = await fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
    let answer = {};
    try {
        answer = await response.json();
    } catch {
        answer = { message: `the studio answered ${response.status}` };
    }
    return { status: response.status, answer };
}

async function save() {
    const text = editor.state.doc.toString();
    let request = { text };
    for (;;) {
        const { status, answer } = await post("/api/save", request);
        if (status === 200) {
            scriptPath = answer.path;
            byId("file-name").textContent = answer.name;
            byId("file-name").title = answer.path;
            if (editor.state.doc.toString() === text) setDirty(false);
            setState(`saved ${answer.name}`);
            return;
        }
        if (answer.needsPath) {
            const path = window.prompt("Save the script as (a path, relative to where qfjs studio runs):", "filter.js");
            if (!path) return;
            request = { text, path };
        } else if (answer.exists) {
            if (!window.confirm(`${request.path} exists already. Replace it?`)) return;
            request = { ...request, overwrite: true };
        } else if (answer.changed) {
            if (!window.confirm(`${answer.message}. Replace what is there with the text in the studio?`)) return;
            request = { ...request, overwrite: true };
        } else {
            output.error("The script could not be saved", { message: answer.message || `status ${status}` });
            return;
        }
    }
}

async function openPictures(files) {
    const uploads = [];
    for (const file of files) {
        const response = await fetch(`/api/upload?name=${encodeURIComponent(file.name)}`, { method: "POST", body: file });
        const answer = await response.json().catch(() => ({}));
        if (!response.ok || !answer.upload) {
            output.error("The picture could not be sent to the studio", { message: answer.message || file.name });
            return;
        }
        uploads.push(answer.upload);
    }
    if (uploads.length > 0) {
        connection.send({ type: "open", uploads });
        // The new source is in place before this run starts (the studio
        // handles requests in order).
        runNow();
    }
}

async function start() {
    const state = await (await fetch("/api/state")).json();
    scriptPath = state.path;
    byId("file-name").textContent = state.name || "(new script)";
    byId("file-name").title = state.path || "not saved yet";
    editor = createEditor(byId("editor"), state.script, {
        onChange: () => {
            setDirty(true);
            scheduleRun();
        },
        onSave: save,
        onRun: runNow,
    });
    setDirty(state.fromTemplate && Boolean(state.path));
    byId("save").addEventListener("click", save);
    byId("run").addEventListener("click", () => runNow());
    byId("debug").addEventListener("click", () => runNow({ debug: true }));
    byId("stop").addEventListener("click", () => connection.send({ type: "stop" }));
    byId("live").addEventListener("change", () => byId("live").checked && scheduleRun());
    byId("open-picture").addEventListener("change", (event) => openPictures([...event.target.files]));
    byId("zoom-fit").addEventListener("click", () => preview.fit());
    byId("zoom-one").addEventListener("click", () => preview.setZoom(1));
    byId("zoom-in").addEventListener("click", () => preview.step(1));
    byId("zoom-out").addEventListener("click", () => preview.step(-1));
    window.addEventListener("beforeunload", (event) => {
        if (dirty) event.preventDefault();
    });
    connection.connect();
    studio.editor = editor;
    studio.ready = true;
}

start().catch((error) => output.error("The studio page could not start", { message: String(error) }));
