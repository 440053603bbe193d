// Reference answers for the regular-expression differential test. Reads one case per line on
// stdin (or a connection: see the end), as JSON: {"p": pattern, "f": flags ("g", "i", "m" in
// any subset), "s": subject, "r": replacement, optionally "t": a time limit in milliseconds}.
// Writes one line per case, in the same order:
//   {"ok": true, "m": [{"i": index, "v": value, "g": [group text or null, ...]}, ...],
//    "r": subject with the matches replaced}
//   {"bad": message}       the pattern does not compile
//   {"unfinished": true}   the case did not finish within the time limit, or failed while
//                          running (a stack or memory limit of the engine), or its replacement
//                          could outgrow the engine's largest string
// Each case runs with a time limit (500 ms unless it names one), so a pattern that backtracks without end costs that limit
// and no more. The global loop is ECMAScript's own (matchAll and replace advance by one code
// unit after an empty match); non-ASCII characters are written as \u escapes so the reader
// needs no UTF-8 decoding.
'use strict';
const net = require('net');
const readline = require('readline');
const vm = require('vm');

const defaultTimeoutMs = 500;

const script = new vm.Script(`
  (function () {
    const re = new RegExp(c.p, c.f);
    const out = [];
    if (re.global) {
      for (const m of c.s.matchAll(re)) out.push({ i: m.index, v: m[0], g: m.slice(1) });
    } else {
      const m = re.exec(c.s);
      if (m) out.push({ i: m.index, v: m[0], g: m.slice(1) });
    }
    re.lastIndex = 0;
    // A replacement with $\` or $' copies part of the subject for every match, so its result can
    // grow with the square of the subject's length; past V8's string size that is a fatal error
    // which no catch sees and which would end the whole run. Such a case is left out instead.
    const dollars = c.r.split('$').length - 1;
    if (dollars * (out.length + 1) * (c.s.length + 1) > (1 << 24)) return { unfinished: true };
    return { ok: true, m: out, r: c.s.replace(re, c.r) };
  })()
`);

const context = vm.createContext({ c: null });

function answer(c) {
  try {
    new RegExp(c.p, c.f);
  } catch (e) {
    return { bad: String(e.message) };
  }
  try {
    context.c = c;
    const result = script.runInContext(context, { timeout: c.t || defaultTimeoutMs });
    if (result.unfinished) return result;
    // Groups that took no part are undefined; JSON has null for them.
    for (const m of result.m) m.g = m.g.map((g) => (g === undefined ? null : g));
    return result;
  } catch (e) {
    return { unfinished: true };
  }
}

function asciiJson(value) {
  return JSON.stringify(value).replace(
    /[\u007f-\uffff]/g, (ch) => '\\u' + ch.charCodeAt(0).toString(16).padStart(4, '0'));
}

// Answers every line of input on output, then calls done.
function serve(input, output, done) {
  const lines = readline.createInterface({ input, crlfDelay: Infinity });
  const out = [];
  lines.on('line', (line) => {
    if (line.length > 0) out.push(asciiJson(answer(JSON.parse(line))));
    if (out.length >= 256) output.write(out.splice(0).join('\n') + '\n');
  });
  lines.on('close', () => {
    if (out.length > 0) output.write(out.join('\n') + '\n');
    done();
  });
}

// Standard input and output; or, given a port, a connection to 127.0.0.1 on it, which the test
// listens on: the Windows build of the test, run under wine, starts this script on the Linux
// side, where wine hands a started program no standard output that could be read.
const port = Number(process.argv[2]);
if (port > 0) {
  const socket = net.connect(port, '127.0.0.1');
  serve(socket, socket, () => socket.end());
} else {
  serve(process.stdin, process.stdout, () => {});
}
