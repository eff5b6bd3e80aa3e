// The picture of qfjs studio in docs/qfjs.md, taken by Debian's chromium
// (headless, driven by puppeteer-core) with a layered result on a real
// photo. It checks the studio came up with the result's layers and writes
// studio.png into the test output folder; scripts/studio-picture.sh copies
// it to docs/studio.png.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { describe, test } from "node:test";

import { launch, openStudio } from "./browser_session.mjs";
import { Studio, temporaryFolder } from "./studio_process.mjs";

describe("qfjs studio as docs/qfjs.md shows it", () => {
    test("glow_layers.js on examples/clouds.jpg", async () => {
        const folder = temporaryFolder("qfjs-studio-picture-");
        const examples = path.join(process.env.QFJS_SOURCE_DIR, "examples");
        // Without its Japanese description line (the test machine has no
        // Japanese font) and with a line of output to show.
        const glow = fs.readFileSync(path.join(examples, "filters", "glow_layers.js"), "utf8");
        fs.writeFileSync(path.join(folder, "glow_layers.js"),
            glow.replace(/^\/\/qfjs\(ja_jp\).*\n/m, "") + 'Print("a glow of " + border + " pixels at " + opacity + " % opacity");\n');
        fs.copyFileSync(path.join(examples, "clouds.jpg"), path.join(folder, "clouds.jpg"));
        const studio = await Studio.start(["glow_layers.js", "-i", "clouds.jpg"], folder);
        const browser = await launch(path.join(folder, "profile"));
        try {
            const page = await openStudio(browser, studio);
            await page.setViewport({ width: 1400, height: 860 });
            await page.waitForFunction(() => window.qfjsStudio.shownRunId > 0);
            assert.equal(await page.$$eval("#layers .layer", (rows) => rows.length), 3);
            const box = await (await page.$("#result-canvas")).boundingBox();
            await page.mouse.move(box.x + box.width * 0.03, box.y + box.height * 0.5);
            const picture = path.join(process.env.QFJS_TEST_OUTPUT, "studio.png");
            await page.screenshot({ path: picture });
            assert.ok(fs.statSync(picture).size > 10000);
        } finally {
            await browser.close();
            await studio.stop();
            fs.rmSync(folder, { recursive: true, force: true });
        }
    });
});
