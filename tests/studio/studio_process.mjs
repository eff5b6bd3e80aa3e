// qfjs studio started as a user starts it, for the Node.js tests: a
// temporary folder as its current folder, the address it prints, plain HTTP
// requests with any headers, and a stop with Ctrl-C (SIGINT).
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

export function temporaryFolder(prefix) {
    return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export class Studio {
    // Starts `qfjs studio ARGS` in `folder`; resolves once it printed its
    // address.
    static async start(args, folder) {
        const studio = new Studio();
        studio.folder = folder;
        studio.stderr = "";
        studio.child = spawn(process.env.QFJS, ["studio", ...args], { cwd: folder, stdio: ["ignore", "pipe", "pipe"] });
        studio.exited = new Promise((resolve) => {
            studio.child.on("exit", (code, signal) => resolve({ code, signal }));
            studio.child.on("error", (error) => resolve({ code: null, signal: null, error }));
        });
        studio.child.stderr.on("data", (chunk) => (studio.stderr += chunk));
        let stdout = "";
        studio.url = await new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`qfjs studio printed no address in 20 s: ${studio.stderr}`)), 20000);
            studio.child.stdout.on("data", (chunk) => {
                stdout += chunk;
                const match = /open (http:\/\/\S+)/.exec(stdout);
                if (match) {
                    clearTimeout(timer);
                    resolve(match[1]);
                }
            });
            studio.exited.then(({ code, error }) => {
                clearTimeout(timer);
                reject(error || new Error(`qfjs studio ended with ${code}: ${studio.stderr}`));
            });
        });
        const address = new URL(studio.url);
        studio.host = address.host;
        studio.port = Number(address.port);
        studio.token = address.searchParams.get("token");
        return studio;
    }

    // A request with exactly these headers (Host included, unless given).
    request(method, target, { headers = {}, body = null, hostname = "127.0.0.1" } = {}) {
        return new Promise((resolve, reject) => {
            const request = http.request(
                { hostname, port: this.port, method, path: target, headers: { Host: this.host, ...headers }, setHost: false },
                (response) => {
                    const chunks = [];
                    response.on("data", (chunk) => chunks.push(chunk));
                    response.on("end", () =>
                        resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks).toString("utf8") }));
                },
            );
            request.on("upgrade", (response, socket) => {
                socket.destroy();
                resolve({ status: response.statusCode, headers: response.headers, body: "" });
            });
            request.on("error", reject);
            if (body !== null) request.write(body);
            request.end();
        });
    }

    withToken(headers = {}) {
        return { "X-QFJS-Token": this.token, ...headers };
    }

    async stop() {
        if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill("SIGINT");
        return this.exited;
    }
}

// The local addresses a TCP port is listened on, from /proc/net/tcp and
// tcp6 (hexadecimal, as the kernel writes them).
export function listeningAddresses(port) {
    const found = [];
    for (const file of ["/proc/net/tcp", "/proc/net/tcp6"]) {
        if (!fs.existsSync(file)) continue;
        for (const line of fs.readFileSync(file, "utf8").split("\n").slice(1)) {
            const fields = line.trim().split(/\s+/);
            if (fields.length < 4 || fields[3] !== "0A") continue; // 0A: LISTEN
            const [address, hexPort] = fields[1].split(":");
            if (parseInt(hexPort, 16) === port) found.push(address);
        }
    }
    return found;
}
