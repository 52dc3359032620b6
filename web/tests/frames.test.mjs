// Pictures: a frame drawn by the page in virtual time (?frame=N) is the native headless run's
// frame N, within 40 dB PSNR, for every effect watched alone, in the build with threads and in the
// one without.
import assert from 'node:assert/strict';
import { readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { kBuilds, nativeData, openBrowser, openPage, runNative, temporaryFolder, until }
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

// The PSNR of the canvas against the picture at url, or -1 where their sizes differ.
function canvasPsnr(url) {
  return (async () => {
    const image = new Image();
    image.src = url;
    await image.decode();
    const canvas = document.getElementById('canvas');
    if (image.width !== canvas.width || image.height !== canvas.height) return -1;
    const reference = new OffscreenCanvas(canvas.width, canvas.height).getContext('2d');
    reference.drawImage(image, 0, 0);
    const want = reference.getImageData(0, 0, canvas.width, canvas.height).data;
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let sum = 0;
    for (let i = 0; i < want.length; i += 4) {
      for (let c = 0; c < 3; ++c) sum += (want[i + c] - got[i + c]) ** 2;
    }
    const mse = sum / (want.length / 4 * 3);
    return mse === 0 ? Infinity : 10 * Math.log10(255 * 255 / mse);
  })();
}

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
    const native = runNative(['--data', nativeData, '--effect', String(effect), '--mode',
                              '640x480x32', '--record', folder + '/', '--start-at',
                              String(kFrame / 60), '--seconds', String(0.5 / 60)]);
    assert.equal(native.status, 0, native.stderr);
    const [png] = readdirSync(folder).filter((name) => name.endsWith('.png'));
    assert.ok(png, 'the native run wrote its frame');

    const bytes = [];
    for (const { name, isolated } of kBuilds) {
      const { page, errors } = await openPage(session,
                                              `?frame=${kFrame}&effect=${effect}&mode=640x480`,
                                              { isolated });
      const ended = await until(page, () => zorvakPage.exitCode !== null && [zorvakPage.exitCode],
                                120000);
      assert.deepEqual(ended, [0], `${name}: the run ends by itself after its frame`);
      assert.equal(await page.evaluate(() => zorvakPage.threads), isolated, name);
      const psnr = await page.evaluate(canvasPsnr, `ref/${effect}/${png}`);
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
