// Pictures: a frame drawn by the page in virtual time (?frame=N) is the native headless run's
// frame N, within 40 dB PSNR, for every effect watched alone, in the build with threads and in the
// one without (which draw the same bytes).
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { basename, join } from 'node:path';
import { after, before, test } from 'node:test';

import { canvasPsnr, kBuilds, nativeFrame, openBrowser, openPage, temporaryFolder, until }
  from './browser.mjs';

const kFrame = 60;  // one second into the effect
const references = temporaryFolder();
let session;

before(async () => {
  session = await openBrowser({ '/ref/': references });
});
after(async () => {
  await session?.close();
  rmSync(references, { recursive: true, force: true });
});

// Every byte of the canvas, hashed.
function canvasHash() {
  const canvas = document.getElementById('canvas');
  const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let hash = 2166136261;
  for (let i = 0; i < pixels.length; ++i) hash = Math.imul(hash ^ pixels[i], 16777619);
  return `${canvas.width}x${canvas.height}:${hash >>> 0}`;
}

for (let effect = 1; effect <= 9; ++effect) {
  test(`effect ${effect}: frame ${kFrame} matches the native frame`, async (t) => {
    const folder = join(references, String(effect));
    const png = basename(nativeFrame(folder, { effect, frame: kFrame }));

    const bytes = [];
    for (const { name, isolated } of kBuilds) {
      const { page, errors } = await openPage(session,
                                              `?frame=${kFrame}&effect=${effect}&mode=640x480`,
                                              { isolated });
      const ended = await until(page, () => zorvakPage.exitCode !== null && [zorvakPage.exitCode],
                                120000);
      assert.deepEqual(ended, [0], `${name}: the run ends by itself after its frame`);
      assert.equal(await page.evaluate(() => zorvakPage.threads), isolated, name);
      const psnr = await canvasPsnr(page, `ref/${effect}/${png}`);
      t.diagnostic(`${name}: PSNR ${psnr} dB`);
      assert.ok(psnr >= 40, `${name}: PSNR ${psnr.toFixed(1)} dB`);
      assert.deepEqual(errors, [], name);
      bytes.push(await page.evaluate(canvasHash));
      await page.close();
    }
    // The same program draws both: one thread or many, the same bytes.
    assert.equal(bytes[1], bytes[0], 'the build without threads draws what the one with them does');
  });
}
