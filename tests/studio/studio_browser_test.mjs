// qfjs studio in a real browser (Debian's chromium, headless, driven by
// puppeteer-core): scripts typed into the editor run as they are typed and
// the preview shows what they made; errors are marked at their line; the
// parameters rerun the script; Save writes the file; layers, frames and
// opened pictures; Debug shows where a debugger attaches. How long the preview takes to follow the typing is
// measured by studio_latency_test.mjs.
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { canvasPixels, editorText, INVERT, launch, openStudio, runAfter, testPicturePixel, typeScript } from "./browser_session.mjs";
import { writePng } from "./png_file.mjs";
import { Studio, temporaryFolder } from "./studio_process.mjs";

describe("qfjs studio in chromium", () => {
    let folder;
    let studio;
    let browser;
    let page;

    before(async () => {
        folder = temporaryFolder("qfjs-studio-browser-");
        fs.writeFileSync(path.join(folder, "filter.js"), "SetVersion(8);\n");
        studio = await Studio.start(["filter.js"], folder);
        browser = await launch(path.join(folder, "profile"));
        page = await openStudio(browser, studio);
    });
    after(async () => {
        if (browser) await browser.close();
        if (studio) await studio.stop();
        fs.rmSync(folder, { recursive: true, force: true });
    });

    test("an invert filter typed into the editor: the preview is the source inverted", async () => {
        const typed = await typeScript(page, INVERT);
        assert.equal(await editorText(page), INVERT.join("\n"));
        const run = await runAfter(page, typed);
        assert.equal(run.scriptResult, 0, run.message);
        const source = await canvasPixels(page, "source-canvas");
        const result = await canvasPixels(page, "result-canvas");
        assert.equal(source.width, 256);
        assert.equal(source.height, 256);
        assert.equal(result.width, 256);
        assert.equal(result.height, 256);
        let wrongSource = 0;
        let wrongResult = 0;
        for (let y = 0; y < 256; y++) {
            for (let x = 0; x < 256; x++) {
                const at = (y * 256 + x) * 4;
                const expected = testPicturePixel(x, y);
                for (let c = 0; c < 4; c++) {
                    if (source.data[at + c] !== expected[c]) wrongSource++;
                    const inverted = c < 3 ? 255 - expected[c] : expected[c];
                    if (result.data[at + c] !== inverted) wrongResult++;
                }
            }
        }
        assert.equal(wrongSource, 0, "the source preview is the test picture");
        assert.equal(wrongResult, 0, "the result preview is the test picture inverted");
        // The pixel under the pointer, in both pictures.
        const box = await (await page.$("#result-canvas")).boundingBox();
        await page.mouse.move(box.x + (box.width * 10.5) / 256, box.y + (box.height * 20.5) / 256);
        const readout = await page.$eval("#readout", (e) => e.textContent);
        assert.match(readout, /x 10, y 20 .*source RGBA 10 20 240 255 .*result RGBA 245 235 15 255/);
        assert.deepEqual(page.problems, []);
    });

    test("the editor completes the script API with its documentation", async () => {
        // The list once it shows the options for all that was typed (it
        // follows the typing a moment behind).
        const offered = async (first) => {
            await page.waitForFunction((label) => {
                const shown = document.querySelector(".cm-tooltip-autocomplete li .cm-completionLabel");
                return shown !== null && shown.textContent === label;
            }, {}, first);
            return page.$$eval(".cm-tooltip-autocomplete li .cm-completionLabel", (items) => items.map((i) => i.textContent));
        };
        // A global, then members through a variable, a call and a property.
        await typeScript(page, ["SetVersion(8);", "CreateB"]);
        assert.deepEqual((await offered("CreateBitmap")).slice(0, 2), ["CreateBitmap", "CreateBitmapLayer"]);
        await page.keyboard.press("Escape");
        await typeScript(page, ["var layer = SourcePicture.GetLayer(0);", "layer.Opa"]);
        const members = await offered("Opacity");
        assert.ok(!members.includes("SourcePicture"), "after a dot: the members only");
        await page.waitForSelector(".cm-completionInfo");
        assert.match(await page.$eval(".cm-completionInfo", (e) => e.textContent), /Opacity: number.*Opacity, passed to the host unchecked\./);
        // Enter takes the completion once the list has been shown a moment
        // (CodeMirror ignores an Enter that comes with the list).
        await new Promise((resolve) => setTimeout(resolve, 200));
        await page.keyboard.press("Enter");
        assert.equal(await editorText(page), "var layer = SourcePicture.GetLayer(0);\nlayer.Opacity");
        await typeScript(page, ["ResultPicture.GetLayer(0).Bitmap.GetImageD"]);
        await offered("GetImageData");
        await page.keyboard.press("Escape");
        // Inside a string nothing is offered.
        await typeScript(page, ['Print("SourcePicture.']);
        await new Promise((resolve) => setTimeout(resolve, 300));
        assert.equal(await page.$(".cm-tooltip-autocomplete"), null);
    });

    test("an error is shown at its line in the editor", async () => {
        const cases = [
            { name: "syntax error", lines: ["SetVersion(8);", "var a = 1;", "var b = a +* 2;", "Print(b);"], line: 3, result: 1102 },
            { name: "exception", lines: ["SetVersion(8);", "var a = 1;", "", "Print(a, missing);"], line: 4, result: 1103 },
        ];
        for (const c of cases) {
            const typed = await typeScript(page, c.lines);
            const run = await runAfter(page, typed);
            assert.equal(run.scriptResult, c.result, `${c.name}: ${run.message}`);
            await page.waitForSelector(".cm-lintRange-error");
            const markedLine = await page.evaluate(() => {
                const mark = document.querySelector(".cm-lintRange-error");
                const line = mark.closest(".cm-line");
                return [...document.querySelectorAll(".cm-content .cm-line")].indexOf(line) + 1;
            });
            assert.equal(markedLine, c.line, c.name);
            const gutterMarks = await page.$$eval(".cm-lint-marker-error", (marks) => marks.length);
            assert.equal(gutterMarks, 1, c.name);
            const errorText = await page.$eval("#error-box", (e) => e.textContent);
            assert.match(errorText, new RegExp(`failed at line ${c.line}`), c.name);
            assert.match(errorText, c.result === 1102 ? /Script compilation error/ : /missing is not defined/, c.name);
        }
        // Mended, the mark goes and the result is fresh again.
        const typed = await typeScript(page, ["SetVersion(8);"]);
        const run = await runAfter(page, typed);
        assert.equal(run.scriptResult, 0);
        assert.equal(await page.$(".cm-lintRange-error"), null);
        assert.equal(await page.$eval("#result-canvas", (c) => c.classList.contains("stale")), false);
    });

    test("console output is listed with its level, and a thrown error with its call chain", async () => {
        const typed = await typeScript(page, [
            "SetVersion(8);",
            'console.log("items", [1, 2], { a: 1 });',
            'console.warn("careful");',
            'function inner() { throw new Error("deep"); }',
            "function outer() { inner(); }",
            "outer();",
        ]);
        const run = await runAfter(page, typed);
        assert.equal(run.scriptResult, 1103, run.message);
        const lines = await page.$$eval("#output .line.console", (rows) => rows.map((r) => [r.className, r.textContent]));
        assert.deepEqual(lines, [["line console log", "items [ 1, 2 ] { a: 1 }"], ["line console warn", "careful"]]);
        await page.waitForSelector(".cm-lintRange-error");
        const errorText = await page.$eval("#error-box", (e) => e.textContent);
        assert.match(errorText, /failed at line 4/);
        assert.match(errorText, /deep/);
        assert.match(errorText, /at inner \(the script:4:\d+\)\s+at outer \(the script:5:\d+\)\s+at the script:6:\d+/);
    });

    test("changing a parameter reruns the script and the preview follows", async () => {
        const typed = await typeScript(page, [
            "SetVersion(8);",
            "var v = Number(UserParam[0]) || 0;",
            "var b = ResultPicture.Bitmap; var im = b.GetImageData(); var d = im.data;",
            "for (var p = 0; p < d.length; p += 4) { d[p] = v; d[p + 1] = v; d[p + 2] = v; }",
            "b.PutImageData(im);",
        ]);
        await runAfter(page, typed);
        for (const value of ["120", "37"]) {
            const input = await page.$("#params .param input");
            await input.click({ clickCount: 3 });
            await page.keyboard.press("Backspace");
            await input.type(value);
            const changed = await page.evaluate(() => performance.now());
            const run = await runAfter(page, changed);
            assert.equal(run.scriptResult, 0, run.message);
            const result = await canvasPixels(page, "result-canvas");
            const grey = Number(value);
            assert.ok(result.data.every((v, i) => (i % 4 === 3 ? v === 255 : v === grey)), `every pixel is ${grey}`);
        }
        // The tests after this one run without parameters.
        await (await page.$("#params .param input")).click({ clickCount: 3 });
        await page.keyboard.press("Backspace");
        await runAfter(page, await page.evaluate(() => performance.now()));
    });

    test("declared parameters get controls of their kind, and moving a slider reruns the script", async () => {
        const typed = await typeScript(page, [
            "//qfjs-param level integer 0..255 = 200 : Grey level",
            "//qfjs-param mode choice fill|keep = fill : Mode",
            "SetVersion(8);",
            "var v = Params.level;",
            "var b = ResultPicture.Bitmap; var im = b.GetImageData(); var d = im.data;",
            'if (Params.mode === "fill") for (var p = 0; p < d.length; p += 4) { d[p] = v; d[p + 1] = v; d[p + 2] = v; }',
            "b.PutImageData(im);",
        ]);
        // The first run reads the defaults; the new controls run it again.
        const first = await runAfter(page, typed);
        assert.equal(first.scriptResult, 0, first.message);
        await page.waitForSelector('#params .param[data-name="level"] input[type="range"]');
        const controlsMade = await page.evaluate(() => performance.now());
        const labels = await page.$$eval("#params .param .param-label", (spans) => spans.map((s) => s.textContent));
        assert.deepEqual(labels, ["Grey level", "Mode"]);
        const greyEverywhere = async (grey) => {
            const result = await canvasPixels(page, "result-canvas");
            return result.data.every((v, i) => (i % 4 === 3 ? v === 255 : v === grey));
        };
        const rerun = await runAfter(page, controlsMade);
        assert.equal(rerun.scriptResult, 0, rerun.message);
        assert.ok(await greyEverywhere(200), "the default level");
        const slider = await page.$('#params .param[data-name="level"] input[type="range"]');
        for (const [key, grey] of [["End", 255], ["ArrowLeft", 254], ["Home", 0]]) {
            await slider.focus();
            const moved = await page.evaluate(() => performance.now());
            await page.keyboard.press(key);
            const run = await runAfter(page, moved);
            assert.equal(run.scriptResult, 0, run.message);
            assert.ok(await greyEverywhere(grey), `every pixel is ${grey} after ${key}`);
        }
    });

    test("Save (Ctrl-S) writes the script to its file", async () => {
        await typeScript(page, ["SetVersion(8);", "// saved from the browser: é ✓"]);
        assert.equal(await page.$eval("#modified", (e) => e.hidden), false);
        await page.keyboard.down("Control");
        await page.keyboard.press("s");
        await page.keyboard.up("Control");
        await page.waitForFunction(() => document.getElementById("modified").hidden);
        assert.equal(fs.readFileSync(path.join(folder, "filter.js"), "utf8"), await editorText(page));
        assert.equal(await editorText(page), "SetVersion(8);\n// saved from the browser: é ✓");
    });

    test("a layered result lists its layers, and each can be seen alone", async () => {
        const glow = fs.readFileSync(path.join(process.env.QFJS_SOURCE_DIR, "examples", "filters", "glow_layers.js"), "utf8");
        const pasted = await page.evaluate((text) => {
            const view = window.qfjsStudio.editor;
            view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
            return performance.now();
        }, glow);
        const run = await runAfter(page, pasted);
        assert.equal(run.scriptResult, 0, run.message);
        const rows = await page.$$eval("#layers .layer", (items) => items.map((i) => i.textContent));
        assert.deepEqual(rows, ["All layers", "shownGlow80%", "shownBackground100%"]);
        const [, glowRow] = await page.$$("#layers .layer");
        await glowRow.click();
        await page.waitForFunction(() => {
            const canvas = document.getElementById("result-canvas");
            return canvas.getContext("2d").getImageData(128, 128, 1, 1).data[3] === 0;
        });
        const alone = await canvasPixels(page, "result-canvas");
        assert.deepEqual(alone.data.slice(0, 4), [255, 200, 64, 200]);
    });

    test("an animation's frames are listed and play", async () => {
        const pulse = fs.readFileSync(path.join(process.env.QFJS_SOURCE_DIR, "examples", "filters", "pulse_animation.js"), "utf8");
        const pasted = await page.evaluate((text) => {
            const view = window.qfjsStudio.editor;
            view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
            return performance.now();
        }, pulse);
        const run = await runAfter(page, pasted);
        assert.equal(run.scriptResult, 0, run.message);
        assert.equal(await page.$$eval("#frames .frame", (f) => f.length), 8);
        const brightness = () => page.evaluate(() => document.getElementById("result-canvas").getContext("2d").getImageData(200, 10, 1, 1).data[0]);
        const seen = new Set([await brightness()]);
        await page.click("#play-frames");
        const start = Date.now();
        while (seen.size < 4 && Date.now() - start < 5000) {
            await new Promise((resolve) => setTimeout(resolve, 30));
            seen.add(await brightness());
        }
        assert.ok(seen.size >= 4, `the preview went through the frames (${[...seen]})`);
        assert.equal(await page.$eval("#play-frames", (b) => b.textContent), "Pause");
        await page.click("#play-frames");
    });

    test("a picture opened from the page becomes the source", async () => {
        const file = path.join(folder, "opened.png");
        writePng(file, 40, 30, (x, y) => [x * 6, y * 8, 100, 255]);
        await typeScript(page, INVERT);
        const [chooser] = await Promise.all([page.waitForFileChooser(), page.click("label.button")]);
        const before = await page.evaluate(() => performance.now());
        await chooser.accept([file]);
        const run = await runAfter(page, before);
        assert.equal(run.scriptResult, 0, run.message);
        await page.waitForFunction(() => document.getElementById("source-info").textContent.includes("opened.png"));
        const source = await canvasPixels(page, "source-canvas");
        const result = await canvasPixels(page, "result-canvas");
        assert.equal(source.width, 40);
        assert.equal(result.width, 40);
        const at = (7 * 40 + 5) * 4;
        assert.deepEqual(source.data.slice(at, at + 4), [30, 56, 100, 255]);
        assert.deepEqual(result.data.slice(at, at + 4), [225, 199, 155, 255]);
    });

    test("Debug starts a run that waits for a debugger and shows where to attach; Stop ends it", async () => {
        const typed = await typeScript(page, ["SetVersion(8);", 'Print("debugged");']);
        await runAfter(page, typed);
        await page.click("#debug");
        await page.waitForFunction(() => document.getElementById("error-box").textContent.includes("Waiting for a debugger"));
        const text = await page.$eval("#error-box", (e) => e.textContent);
        const url = text.match(/WebSocket: ws:\/\/(127\.0\.0\.1):(\d+)\/[\w-]+/);
        assert.ok(url, text);
        assert.ok(text.includes(`devtools://devtools/bundled/js_app.html?experiments=true&v8only=true&ws=${url[1]}:${url[2]}/`), text);
        assert.ok(text.includes(`node inspect ${url[1]}:${url[2]}`), text);
        assert.equal(await page.$eval("#run-state", (e) => e.textContent), "waiting for a debugger");
        const listening = (port) => new Promise((resolve) => {
            const socket = net.connect({ host: "127.0.0.1", port: Number(port) });
            socket.once("connect", () => { socket.destroy(); resolve(true); });
            socket.once("error", () => resolve(false));
        });
        assert.equal(await listening(url[2]), true, "the debugger listens while the run waits");
        await page.click("#stop");
        const deadline = Date.now() + 10000;
        while ((await listening(url[2])) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
        assert.equal(await listening(url[2]), false, "the debugger stops listening once the run is stopped");
        assert.equal(await page.$$eval("#output .line", (rows) => rows.length), 0, "nothing of the script ran");
    });
});
