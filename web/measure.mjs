// Figures of the browser build in headless Chromium: frames per second of each effect watched
// alone in virtual time (as fast as the page goes) at a mode: in the build with threads (the page
// cross-origin isolated) with the software device's workers or with one thread, and with the
// hardware device over WebGL 2 (on Chromium's own software GL, SwiftShader, where the machine has
// no GPU); in the build without threads (the page served without the isolation headers). The
// download size of the page, each program and the data; the time to the first frame of each build.
// Usage: node measure.mjs [MODE] [FRAMES] [EFFECTS]   (default 1280x720, 240 frames,
// effects 1,2,...,9)
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

import { openBrowser, openPage, pageFolder, until } from './tests/browser.mjs';

const mode = process.argv[2] || '1280x720';
const frames = Number(process.argv[3] || 240);
const effects = (process.argv[4] || '1,2,3,4,5,6,7,8,9').split(',').map(Number);

function folderBytes(folder) {
  let total = 0;
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    const info = statSync(path);
    total += info.isDirectory() ? folderBytes(path) : info.size;
  }
  return total;
}

const session = await openBrowser();
const webgl = await openBrowser({}, { webgl: 'swiftshader' });
try {
  const sizes = {
    'page (index.html, page.js, music.js)': ['index.html', 'page.js', 'music.js']
      .reduce((sum, name) => sum + statSync(join(pageFolder, name)).size, 0),
    'program with threads (zorvak.js, .wasm, .worker.js)':
      ['zorvak.js', 'zorvak.wasm', 'zorvak.worker.js']
        .reduce((sum, name) => sum + statSync(join(pageFolder, name)).size, 0),
    'program without threads (zorvak-nothreads.js, .wasm)':
      ['zorvak-nothreads.js', 'zorvak-nothreads.wasm']
        .reduce((sum, name) => sum + statSync(join(pageFolder, name)).size, 0),
    'music player (player/)': folderBytes(join(pageFolder, 'player')),
    'data (data/)': folderBytes(join(pageFolder, 'data')),
  };
  for (const [what, bytes] of Object.entries(sizes)) {
    console.log(`${what}: ${(bytes / 1048576).toFixed(2)} MiB`);
  }

  for (const isolated of [true, false]) {
    const { page } = await openPage(session, `?mode=${mode}`, { isolated });
    const firstMs = await until(page, () => zorvakPage.firstFrameMs > 0 && zorvakPage.firstFrameMs,
                                60000);
    console.log(`time to the first frame (page load to the first picture), build ` +
                `${isolated ? 'with' : 'without'} threads: ${firstMs.toFixed(0)} ms`);
    await page.close();
  }

  console.log(`\neffect | fps, workers | fps, one thread | fps, WebGL 2 | fps, build without ` +
              `threads   (${mode}, ${frames} frames each)`);
  const columns = [[session, '', true], [session, '&threads=1', true],
                   [webgl, '&device=hardware', true], [session, '', false]];
  let renderer = null;
  for (const effect of effects) {
    const row = [];
    for (const [browser, choice, isolated] of columns) {
      const { page: run } = await openPage(
        browser, `?frame=${frames - 1}&effect=${effect}&mode=${mode}${choice}`, { isolated });
      await until(run, () => zorvakPage.frames >= 1, 120000);
      const start = await run.evaluate(() => [performance.now(), zorvakPage.frames]);
      await until(run, () => zorvakPage.exitCode !== null, 600000);
      const end = await run.evaluate(() => [performance.now(), zorvakPage.frames]);
      renderer ??= await run.evaluate(() => zorvakPage.webgl);
      row.push(((end[1] - start[1]) / ((end[0] - start[0]) / 1000)).toFixed(1));
      await run.close();
    }
    console.log(`${effect} | ${row.join(' | ')}`);
  }
  console.log(`WebGL 2 drawn by: ${renderer}`);
} finally {
  await session.close();
  await webgl.close();
}
