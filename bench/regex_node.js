// The reference ECMAScript engine's side of the in-memory regex row: searches the UTF-16LE text
// of a file, already in memory, with `exec` in ECMAScript's global loop, flags "gim" (the
// object's defaults), and prints "seconds matches starts lengths" for the median of N runs,
// as `regex_bench --utf16` does.
//   node regex_node.js FILE PATTERN [RUNS]
'use strict';
const fs = require('fs');
const [file, pattern, runsText] = process.argv.slice(2);
const text = fs.readFileSync(file).toString('utf16le');
const runs = Math.max(1, Number(runsText || 3));
const re = new RegExp(pattern, 'gim');
const seconds = [];
let count = 0, starts = 0, lengths = 0;
for (let run = 0; run < runs; ++run) {
  count = starts = lengths = 0;
  re.lastIndex = 0;
  const started = process.hrtime.bigint();
  let m;
  while ((m = re.exec(text)) !== null) {
    ++count;
    starts += m.index;
    lengths += m[0].length;
    if (m[0].length === 0) re.lastIndex++;
  }
  seconds.push(Number(process.hrtime.bigint() - started) / 1e9);
}
seconds.sort((a, b) => a - b);
console.log(`${seconds[Math.floor(seconds.length / 2)].toFixed(4)} ${count} ${starts} ${lengths}`);
