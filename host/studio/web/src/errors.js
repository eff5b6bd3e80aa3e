// Where a failed run failed, from its result: the engine's details when it
// gives them (the extension "ErrorDetails": File, Line and Column counted
// from 1, Stack, Kind), else the position line of its message
// ("Position: line L, column C", the column counted from 0).

export function errorPlace(result, scriptPath) {
    const message = result.message || "";
    const details = result.errorDetails;
    if (details && typeof details === "object") {
        const stack = Array.isArray(details.Stack) ? details.Stack.join("\n") : details.Stack || "";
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
