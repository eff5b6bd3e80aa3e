// The run's messages (Print, MessageBox), status texts (SetStatus), console
// output, progress and error, as the script reports them.

const CONSOLE_LEVELS = ["debug", "log", "warn", "error"];
const MAX_LINES = 5000;

export class OutputPane {
    constructor({ output, statusLine, progress, progressBar, errorBox }) {
        Object.assign(this, { output, statusLine, progress, progressBar, errorBox });
    }

    clear() {
        this.output.replaceChildren();
        this.statusLine.textContent = "";
        this.progress.hidden = true;
        this.hideError();
    }

    lines(lines) {
        const fragment = document.createDocumentFragment();
        for (const line of lines) {
            if (line.kind === "status") {
                this.statusLine.textContent = line.text;
                continue;
            }
            const row = document.createElement("div");
            row.className = `line ${line.kind}` + (line.kind === "console" ? ` ${CONSOLE_LEVELS[line.level] || "log"}` : "");
            row.textContent = line.text;
            fragment.appendChild(row);
        }
        this.output.appendChild(fragment);
        while (this.output.childElementCount > MAX_LINES) this.output.firstChild.remove();
        this.output.scrollTop = this.output.scrollHeight;
    }

    report(done, total) {
        if (!(total > 0)) return;
        this.progress.hidden = false;
        this.progressBar.style.width = `${Math.min(100, Math.max(0, (done / total) * 100))}%`;
    }

    finished() {
        this.progress.hidden = true;
    }

    error(title, place) {
        this.errorBox.hidden = false;
        this.errorBox.className = "";
        this.errorBox.replaceChildren();
        const head = document.createElement("div");
        head.className = "error-title";
        head.textContent = title;
        this.errorBox.appendChild(head);
        if (place && place.message) {
            const text = document.createElement("pre");
            text.textContent = place.message + (place.stack ? `\n${place.stack}` : "");
            this.errorBox.appendChild(text);
        }
    }

    note(text) {
        this.errorBox.hidden = false;
        this.errorBox.className = "note";
        this.errorBox.textContent = text;
    }

    // Where a debugger attaches to the run (the Debug button): the run waits
    // before its first statement until one attaches and resumes it.
    debuggerWaiting(url, devtools) {
        this.errorBox.hidden = false;
        this.errorBox.className = "note debugger";
        this.errorBox.replaceChildren();
        const host = url.replace(/^ws:\/\//, "").split("/")[0];
        const head = document.createElement("div");
        head.className = "error-title";
        head.textContent = "Waiting for a debugger before the first statement";
        const text = document.createElement("pre");
        text.textContent = [
            `Chrome: chrome://inspect, "Configure…" with ${host}, then "inspect"; or open`,
            `  ${devtools}`,
            `node inspect ${host}`,
            `VS Code: a "node" launch configuration with "request": "attach" and the address and port of ${host}`,
            `WebSocket: ${url}`,
        ].join("\n");
        this.errorBox.append(head, text);
    }

    hideError() {
        this.errorBox.hidden = true;
        this.errorBox.className = "";
        this.errorBox.replaceChildren();
    }
}
