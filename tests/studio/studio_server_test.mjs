// qfjs studio as a server: it listens on 127.0.0.1 unless told otherwise,
// refuses every request without its token, from other hosts (DNS rebinding)
// and from other sites' pages, trades the token in its address for a
// cookie, and writes the script back in the file's own style.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { listeningAddresses, Studio, temporaryFolder } from "./studio_process.mjs";

describe("qfjs studio server", () => {
    let folder;
    let studio;
    const original = "\uFEFF//qfjs:Test\r\nSetVersion(8);\r\n";

    before(async () => {
        folder = temporaryFolder("qfjs-studio-server-");
        fs.writeFileSync(path.join(folder, "filter.js"), original);
        studio = await Studio.start(["filter.js"], folder);
    });
    after(async () => {
        if (studio) await studio.stop();
        fs.rmSync(folder, { recursive: true, force: true });
    });

    test("listens on 127.0.0.1 unless told otherwise", async () => {
        assert.match(studio.url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{64}$/);
        assert.deepEqual(listeningAddresses(studio.port), ["0100007F"]);
        // Told otherwise (another address of this machine's loopback, so the
        // test reaches nothing beyond it).
        const other = await Studio.start(["--host", "127.0.0.2"], folder);
        try {
            assert.deepEqual(listeningAddresses(other.port), ["0200007F"]);
            assert.match(other.url, /^http:\/\/127\.0\.0\.2:/);
        } finally {
            await other.stop();
        }
    });

    test("refuses every request without its token", async () => {
        const refused = [
            ["GET", "/"],
            ["GET", "/index.html"],
            ["GET", "/studio.js"],
            ["GET", "/api/state"],
            ["GET", "/?token=" + "0".repeat(64)],
            ["POST", "/api/save", JSON.stringify({ text: "overwritten" })],
            ["POST", "/api/upload?name=a.png", "not a picture"],
        ];
        for (const [method, target, body] of refused) {
            const answer = await studio.request(method, target, { body: body ?? null, headers: body ? { "Content-Type": "application/json" } : {} });
            assert.equal(answer.status, 403, `${method} ${target}`);
            assert.match(answer.body, /token/);
        }
        const socket = await studio.request("GET", "/ws", {
            headers: { Connection: "Upgrade", Upgrade: "websocket", "Sec-WebSocket-Version": "13", "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==" },
        });
        assert.equal(socket.status, 403);
        const accepted = await studio.request("GET", "/ws", {
            headers: studio.withToken({ Connection: "Upgrade", Upgrade: "websocket", "Sec-WebSocket-Version": "13", "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==" }),
        });
        assert.equal(accepted.status, 101);
        assert.equal(fs.readFileSync(path.join(folder, "filter.js"), "utf8"), original);
    });

    test("refuses other hosts and other sites' pages even with the token", async () => {
        const cases = [
            [{ Host: `evil.example:${studio.port}` }, /another host/],
            [{ Host: `localhost.evil.example:${studio.port}` }, /another host/],
            [{ Host: `127.0.0.1:${studio.port + 1}` }, /another host/],
            [{ Origin: "http://evil.example" }, /another site/],
            [{ Origin: `http://evil.example:${studio.port}` }, /another site/],
            [{ Origin: "null" }, /another site/],
        ];
        for (const [headers, reason] of cases) {
            const answer = await studio.request("GET", "/api/state", { headers: studio.withToken(headers) });
            assert.equal(answer.status, 403, JSON.stringify(headers));
            assert.match(answer.body, reason);
        }
        const own = await studio.request("GET", "/api/state", { headers: studio.withToken({ Origin: `http://${studio.host}` }) });
        assert.equal(own.status, 200);
        const named = await studio.request("GET", "/api/state", { headers: studio.withToken({ Host: `localhost:${studio.port}` }) });
        assert.equal(named.status, 200);
    });

    test("the address's token becomes a cookie for this port, and the page loads with it", async () => {
        const first = await studio.request("GET", `/?token=${studio.token}`);
        assert.equal(first.status, 303);
        assert.equal(first.headers.location, "/");
        const cookie = first.headers["set-cookie"][0];
        assert.match(cookie, new RegExp(`^qfjs_studio_${studio.port}=${studio.token}; Path=/; HttpOnly; SameSite=Strict$`));
        const page = await studio.request("GET", "/", { headers: { Cookie: cookie.split(";")[0] } });
        assert.equal(page.status, 200);
        assert.match(page.headers["content-type"], /^text\/html/);
        assert.match(page.headers["content-security-policy"], /frame-ancestors 'none'/);
        assert.match(page.body, /<script src="\/studio.js"/);
        for (const [asset, content] of [["/studio.js", /SourcePicture/], ["/studio.css", /\.scroller/], ["/licenses.txt", /@codemirror\/view .*\(MIT\)/]]) {
            const answer = await studio.request("GET", asset, { headers: { Cookie: cookie.split(";")[0] } });
            assert.equal(answer.status, 200, asset);
            assert.match(answer.body, content, asset);
        }
        const state = JSON.parse((await studio.request("GET", "/api/state", { headers: studio.withToken() })).body);
        assert.equal(state.script, "//qfjs:Test\nSetVersion(8);\n");
        assert.equal(state.name, "filter.js");
        assert.equal(state.fromTemplate, false);
    });

    test("Save writes the file whole, in its own style, and asks before replacing another file or changes made elsewhere", async () => {
        const save = (body) => studio.request("POST", "/api/save", { headers: studio.withToken({ "Content-Type": "application/json" }), body: JSON.stringify(body) });
        const saved = await save({ text: "//qfjs:Test\nSetVersion(8);\nPrint('é');\n" });
        assert.equal(saved.status, 200, saved.body);
        // The byte-order mark and the carriage returns stay.
        assert.equal(fs.readFileSync(path.join(folder, "filter.js"), "utf8"), "\uFEFF//qfjs:Test\r\nSetVersion(8);\r\nPrint('é');\r\n");
        assert.deepEqual(fs.readdirSync(folder).filter((f) => f.includes("partial")), []);

        // Another editor changed the file since: Save asks first.
        fs.writeFileSync(path.join(folder, "filter.js"), "// changed elsewhere\n");
        const conflict = await save({ text: "SetVersion(8);\n" });
        assert.equal(conflict.status, 409);
        assert.equal(JSON.parse(conflict.body).changed, true);
        assert.equal(fs.readFileSync(path.join(folder, "filter.js"), "utf8"), "// changed elsewhere\n");
        assert.equal((await save({ text: "SetVersion(8);\n", overwrite: true })).status, 200);
        assert.equal((await save({ text: "SetVersion(8);\nPrint(1);\n" })).status, 200);
        assert.equal(fs.readFileSync(path.join(folder, "filter.js"), "utf8"), "\uFEFFSetVersion(8);\r\nPrint(1);\r\n");

        fs.writeFileSync(path.join(folder, "other.js"), "keep me");
        const refused = await save({ text: "x", path: "other.js" });
        assert.equal(refused.status, 409);
        assert.equal(JSON.parse(refused.body).exists, true);
        assert.equal(fs.readFileSync(path.join(folder, "other.js"), "utf8"), "keep me");
        const replaced = await save({ text: "replaced\n", path: "other.js", overwrite: true });
        assert.equal(replaced.status, 200);
        assert.equal(fs.readFileSync(path.join(folder, "other.js"), "utf8"), "\uFEFFreplaced\r\n");
        assert.equal(JSON.parse(replaced.body).path, path.join(folder, "other.js"));
        const folderAnswer = await save({ text: "x", path: "." });
        assert.equal(folderAnswer.status, 400);
        assert.equal((await save({ nothing: 1 })).status, 400);
    });

    test("without a script it starts from the template and Save asks for a name", async () => {
        const empty = temporaryFolder("qfjs-studio-template-");
        const fresh = await Studio.start([], empty);
        try {
            const state = JSON.parse((await fresh.request("GET", "/api/state", { headers: fresh.withToken() })).body);
            assert.equal(state.fromTemplate, true);
            assert.match(state.script, /^\/\/qfjs:/);
            const save = (body) => fresh.request("POST", "/api/save", { headers: fresh.withToken(), body: JSON.stringify(body) });
            const unnamed = await save({ text: state.script });
            assert.equal(unnamed.status, 400);
            assert.equal(JSON.parse(unnamed.body).needsPath, true);
            assert.equal((await save({ text: state.script, path: "new.js" })).status, 200);
            assert.equal(fs.readFileSync(path.join(empty, "new.js"), "utf8"), state.script);
        } finally {
            await fresh.stop();
            fs.rmSync(empty, { recursive: true, force: true });
        }
    });

    test("command-line mistakes end it with status 2", async () => {
        const cases = [
            [["--port", "x"], /--port wants a number/],
            [["-i", "missing.png"], /cannot read the picture missing.png: no such file/],
            [["."], /is a folder, not a script/],
        ];
        for (const [args, message] of cases) {
            await assert.rejects(Studio.start(args, folder), (error) => {
                assert.match(error.message, /ended with 2/);
                assert.match(error.message, message);
                return true;
            });
        }
    });

    test("Ctrl-C stops it", async () => {
        const other = await Studio.start([], folder);
        const { code } = await other.stop();
        assert.equal(code, 0);
        assert.match(other.stderr, /stopping/);
    });
});
