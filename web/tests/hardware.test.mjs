// The hardware device in the page (?device=hardware): drawn over WebGL 2, here on Chromium's own
// software GL, its frames are the native hardware device's (OpenGL on llvmpipe, headless) within
// the 40 dB the native device tests hold the two devices to; where the browser gives no WebGL 2
// the page says so as the native demo does and the software device draws.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { basename, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { canvasPrint, canvasPsnr, nativeFrame, openBrowser, openPage, temporaryFolder, until }
  from './browser.mjs';

// Frame 60 (one second into the effect), drawn as the last of 16 frames from 0.75 s: the frames
// before run unseen, as in the native run it is compared with.
const kFrame = 60;
const kDrawn = 16;
const references = temporaryFolder();

after(() => rmSync(references, { recursive: true, force: true }));

// Waits for a run in virtual time to end, and returns its exit code and what it wrote.
async function finished(page) {
  const code = await until(page, () => zorvakPage.exitCode !== null && [zorvakPage.exitCode],
                           120000);
  return { code: code[0], log: await page.evaluate(() => zorvakPage.log.join('\n')) };
}

describe('over WebGL 2', () => {
  let session;
  before(async () => {
    session = await openBrowser({ '/ref/': references }, { webgl: 'swiftshader' });
  });
  after(async () => session?.close());

  test('a shown run draws changing frames through WebGL 2', async () => {
    const { page, errors } = await openPage(session, '?mode=640x480&device=hardware');
    await until(page, () => zorvakPage.frames >= 1, 30000);
    await page.keyboard.press('Enter');
    await until(page, () => zorvakMusic.position?.seconds > 2.5, 60000);
    assert.match(await page.evaluate(() => zorvakPage.webgl), /./, 'a WebGL 2 context was made');
    const first = await canvasPrint(page);
    await until(page, (shown) => zorvakPage.frames >= shown + 30, 30000,
                await page.evaluate(() => zorvakPage.frames));
    assert.notEqual(await canvasPrint(page), first, 'the frames change');
    const log = await page.evaluate(() => zorvakPage.log.join('\n'));
    assert.doesNotMatch(log, /software device/, 'no fallback');
    assert.deepEqual(errors, []);
    await page.close();
  });

  // Every effect; the scene (the effect whose pictures hang on depth) with the depth clamped in
  // the shaders instead, as in a browser without EXT_depth_clamp; and the fountain's blended
  // particles at 16 bits (the shaders' own blending and dither, the 5-6-5 read-back), full screen
  // since a windowed page draws at its desktop's 32.
  const cases = [1, 2, 3, 4, 5, 6, 7, 8, 9].map((effect) => ({ effect, how: '', extra: '' }))
    .concat([{ effect: 9, how: ', depth clamped in the shaders', extra: '&depthclamp=off' }])
    .concat([{ effect: 3, how: ' at 16 bits', bits: 16, extra: '&fullscreen=1' }]);
  for (const [index, { effect, how, extra, bits = 32 }] of cases.entries()) {
    test(`effect ${effect}${how}: frame ${kFrame} matches the native hardware device's`,
         async (t) => {
      const folder = join(references, String(index));
      const png = basename(nativeFrame(folder, { effect, frame: kFrame, device: 'hardware', bits }));
      const { page, errors } = await openPage(
        session, `?start=${(kFrame - kDrawn + 1) / 60}&frame=${kDrawn - 1}&effect=${effect}` +
                 `&mode=640x480x${bits}&device=hardware&stats=1${extra}`);
      const run = await finished(page);
      assert.equal(run.code, 0, run.log);
      assert.match(run.log, /draws\/frame/, 'the hardware device drew (its figures are given)');
      const psnr = await canvasPsnr(page, `ref/${index}/${png}`);
      t.diagnostic(`PSNR ${psnr} dB`);
      assert.ok(psnr >= 40, `PSNR ${psnr.toFixed(1)} dB`);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe('without WebGL 2', () => {
  let session;
  before(async () => {
    session = await openBrowser({}, { webgl: 'none' });
  });
  after(async () => session?.close());

  test('a shown run says so as natively and draws with the software device', async () => {
    const { page, errors } = await openPage(session, '?mode=640x480&device=hardware');
    await until(page, () => zorvakPage.frames >= 1, 30000);
    await page.keyboard.press('Enter');
    await until(page, () => zorvakPage.log.some((line) => /software device/.test(line)), 30000);
    const log = await page.evaluate(() => zorvakPage.log.join('\n'));
    assert.match(log, /^zorvak: no OpenGL 3\.3 context \(.*WebGL.*\); drawing with the software device$/m);
    await until(page, () => zorvakMusic.position?.seconds > 2.5, 60000);
    const first = await canvasPrint(page);
    await until(page, (shown) => zorvakPage.frames >= shown + 30, 30000,
                await page.evaluate(() => zorvakPage.frames));
    assert.notEqual(await canvasPrint(page), first, 'the frames change');
    assert.equal(await page.evaluate(() => zorvakPage.webgl), null);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a run in virtual time that asks for it ends at once with the native message', async () => {
    const { page } = await openPage(session, '?frame=5&mode=640x480&device=hardware');
    const run = await finished(page);
    assert.equal(run.code, 1);
    assert.match(run.log, /^zorvak: --device hardware: no OpenGL 3\.3 context \(.+\)$/m);
    await page.close();
  });
});
