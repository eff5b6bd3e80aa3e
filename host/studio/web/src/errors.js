// Where a failed run failed, from its result: the engine's details when it
// gives them (the extension "ErrorDetails": File, Line and Column counted
// from 1, Stack as frames innermost first, Kind), else the position line of
// its message ("Position: line L, column C", the column counted from 0).

// A stack frame as Node.js prints one: "at f (file:line:column)", top-level
// code without a name.
function frameText(frame, scriptPath) {
    if (typeof frame === "string") return frame;
    const file = !frame.File || frame.File === scriptPath ? "the script" : frame.File;
    const place = `${file}:${frame.Line}:${frame.Column}`;
    return frame.Function ? `    at ${frame.Function} (${place})` : `    at ${place}`;
}

export function errorPlace(result, scriptPath) {
    const message = result.message || "";
    const details = result.errorDetails;
    if (details && typeof details === "object") {
        const frames = Array.isArray(details.Stack) ? details.Stack : [];
        const stack = frames.map((frame) => frameText(frame, scriptPath)).join("\n");
        const inScript = !details.File || details.File === scriptPath;
        if (inScript && details.Line > 0) {
            return { line: details.Line, column: Math.max(0, (details.Column || 1) - 1), message, stack, kind: details.Kind };
        }
        return { line: 0, column: 0, message, stack, kind: details.Kind, file: details.File, fileLine: details.Line };
    }
    const position = /Position: line (\d+), column (\d+)/.exec(message);
    if (position) return { line: Number(position[1]), column: Number(position[2]), message, stack: "" };
    return { line: 0, column: 0, message, stack: "" };
}
