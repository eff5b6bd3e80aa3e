// Debian's chromium driven by puppeteer-core for the studio's browser
// tests: launching it, opening the studio, typing into the editor as an
// author does, waiting for a run and reading the pictures' pixels.
import { createRequire } from "node:module";
import path from "node:path";

const require = createRequire(path.join(process.env.QFJS_NODE_MODULES, "..", "package.json"));
const puppeteer = require("puppeteer-core");

export const BROWSER_ARGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

// The built-in test picture (host/runner/test_picture.h).
export function testPicturePixel(x, y) {
    if ((x - 88) ** 2 + (y - 88) ** 2 <= 48 ** 2) return [255, 255, 255, 255];
    if (x >= 152 && x < 232 && y >= 152 && y < 232) return [0, 0, 0, 255];
    return [x, y, 255 - Math.floor((x + y) / 2), 255];
}

export async function launch(profile) {
    return puppeteer.launch({
        executablePath: process.env.QFJS_CHROMIUM,
        headless: true,
        userDataDir: profile,
        args: BROWSER_ARGS,
        defaultViewport: { width: 1400, height: 900 },
    });
}

export async function openStudio(browser, studio) {
    const page = await browser.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    page.on("console", (message) => message.type() === "error" && problems.push(message.text()));
    await page.goto(studio.url);
    await page.waitForFunction(() => window.qfjsStudio && window.qfjsStudio.ready);
    // The script as it was loaded has run once.
    await page.waitForFunction(() => window.qfjsStudio.runs.some((r) => r.result > 0), { timeout: 20000 });
    page.problems = problems;
    return page;
}

export async function editorText(page) {
    return page.evaluate(() => window.qfjsStudio.editor.state.doc.toString());
}

// Replaces the editor's text by typing, key by key, as an author would.
export async function typeScript(page, lines) {
    await page.click(".cm-content");
    await page.keyboard.down("Control");
    await page.keyboard.press("a");
    await page.keyboard.up("Control");
    await page.keyboard.press("Backspace");
    for (let i = 0; i < lines.length; i++) {
        if (i > 0) await page.keyboard.press("Enter");
        await page.keyboard.type(lines[i]);
    }
    return page.evaluate(() => performance.now());
}

// The first run asked for after `since` (the end of the typing) that has
// finished: shown, or failed.
export async function runAfter(page, since, { shown = true } = {}) {
    const handle = await page.waitForFunction(
        (t, wantShown) => {
            const run = window.qfjsStudio.runs.find((r) => r.requested >= t && r.result > 0);
            if (!run) return null;
            if (wantShown && run.scriptResult === 0 && run.shown === 0) return null;
            return { ...run, message: window.qfjsStudio.lastResult.message || "" };
        },
        { timeout: 30000 },
        since,
        shown,
    );
    return handle.jsonValue();
}

export async function canvasPixels(page, id) {
    return page.evaluate((canvasId) => {
        const canvas = document.getElementById(canvasId);
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        return { width: canvas.width, height: canvas.height, data: Array.from(data) };
    }, id);
}

export const INVERT = [
    "SetVersion(8);",
    "var b = ResultPicture.Bitmap; var im = b.GetImageData(); var d = im.data;",
    "for (var p = 0; p < d.length; p += 4) { d[p] = 255 - d[p]; d[p + 1] = 255 - d[p + 1]; d[p + 2] = 255 - d[p + 2]; }",
    "b.PutImageData(im);",
];
