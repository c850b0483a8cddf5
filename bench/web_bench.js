// The WebAssembly half of bench/web_bench.sh: the page's module under node, timed as
// web_bench_native.cpp times the native build, on the pixels that it wrote.
//   node web_bench.js MODULE RGB ROUNDS
'use strict';
const fs = require('fs');
const [modulePath, rgbPath, roundsText] = process.argv.slice(2);
const Gtia9Module = require(modulePath);
const file = fs.readFileSync(rgbPath);
const width = file.readUInt32LE(0), height = file.readUInt32LE(4);
const rgb = file.subarray(8);
const rounds = Math.max(1, Number(roundsText));
Gtia9Module().then((gtia) => {
  for (const [name, slicer, dither] of [['eye default', 0, 0], ['morrit default', 1, 0]]) {
    const ms = [];
    for (let round = 0; round <= rounds; ++round) {
      gtia.HEAPU8.set(rgb, gtia._gtia_web_picture(width, height));
      const start = performance.now();
      const result = gtia.UTF8ToString(gtia._gtia_web_convert(0, 80, 192, 0, slicer, dither, 0, 0, 0, 0, 1, 100));
      const took = performance.now() - start;
      if (result.startsWith('{"error"')) throw new Error(result);
      if (round > 0) ms.push(took);  // the first round builds the nearest-colour cache
    }
    ms.sort((a, b) => a - b);
    console.log(`${name} 80x192: median ${ms[ms.length >> 1].toFixed(1)} ms`);
  }
});
