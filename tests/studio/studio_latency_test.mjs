// How fast qfjs studio's preview follows the typing, in Debian's chromium:
// from the end of the pause after a keystroke to the frame that shows the
// new result, for a bulk filter on a 1000 x 1000 picture. The figures are
// printed, not asserted (timings belong to benchmarks): make test runs this
// with the browser tests, make bench runs it alone.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { canvasPixels, INVERT, launch, openStudio, runAfter, typeScript } from "./browser_session.mjs";
import { writePng } from "./png_file.mjs";
import { Studio, temporaryFolder } from "./studio_process.mjs";

describe("qfjs studio's preview follows the typing", () => {
    let folder;
    let studio;
    let browser;

    before(async () => {
        folder = temporaryFolder("qfjs-studio-latency-");
        writePng(path.join(folder, "megapixel.png"), 1000, 1000, (x, y) => [x & 255, y & 255, (x ^ y) & 255, 255]);
        fs.writeFileSync(path.join(folder, "bulk.js"), "SetVersion(8);\n");
        studio = await Studio.start(["bulk.js", "-i", "megapixel.png"], folder);
        browser = await launch(path.join(folder, "profile"));
    });
    after(async () => {
        if (browser) await browser.close();
        if (studio) await studio.stop();
        fs.rmSync(folder, { recursive: true, force: true });
    });

    // From the end of the pause after a keystroke to the frame that paints
    // the new preview, for a bulk filter on a 1000 x 1000 picture. The
    // figure is reported, not asserted: timings belong to benchmarks.
    test("the time from the end of the pause to the new preview (reported)", async () => {
        const page = await openStudio(browser, studio);
        const lines = ["SetVersion(8);", "var k = 255;", ...INVERT.slice(1).map((l) => l.replace(/255 - /g, "k - "))];
        const typed = await typeScript(page, lines);
        const first = await runAfter(page, typed);
        assert.equal(first.scriptResult, 0, first.message);
        const latencies = [];
        const runTimes = [];
        const fullTimes = [];
        for (let edit = 0; edit < 11; edit++) {
            // Line 2 "var k = 255;": the last digit before the ";" changes.
            await page.keyboard.down("Control");
            await page.keyboard.press("Home");
            await page.keyboard.up("Control");
            await page.keyboard.press("ArrowDown");
            await page.keyboard.press("End");
            await page.keyboard.press("ArrowLeft");
            await page.keyboard.press("Backspace");
            await page.keyboard.type(String(edit % 10));
            const edited = await page.evaluate(() => performance.now());
            const run = await runAfter(page, edited);
            assert.equal(run.scriptResult, 0, run.message);
            latencies.push(run.latency);
            runTimes.push(run.runMs);
            const full = await page.waitForFunction((id) => window.qfjsStudio.runs.find((r) => r.id === id).full, {}, run.id);
            fullTimes.push((await full.jsonValue()) - run.requested);
        }
        const result = await canvasPixels(page, "result-canvas");
        assert.equal(result.data[0], 250 - 0); // k = 250 after the last edit; pixel (0, 0) is 0
        const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
        console.log(`studio latency: median ${median(latencies).toFixed(1)} ms from the end of the typing pause to the ` +
            `new preview (bulk filter on 1000 x 1000 pixels, ${latencies.length} edits; the script itself ran a median of ` +
            `${median(runTimes).toFixed(1)} ms; shown zoomed out to fit as a reduced preview, with the full picture ` +
            `after a median of ${median(fullTimes).toFixed(1)} ms); each: ${latencies.map((l) => l.toFixed(0)).join(" ")} ms`);
        await page.close();
    });
});
