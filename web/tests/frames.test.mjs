// Pictures: a frame drawn by the page in virtual time (?frame=N) is the native headless run's
// frame N, within 40 dB PSNR, for every effect watched alone.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { basename, join } from 'node:path';
import { after, before, test } from 'node:test';

import { canvasPsnr, nativeFrame, openBrowser, openPage, temporaryFolder, until }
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

for (let effect = 1; effect <= 9; ++effect) {
  test(`effect ${effect}: frame ${kFrame} matches the native frame`, async (t) => {
    const folder = join(references, String(effect));
    const png = basename(nativeFrame(folder, { effect, frame: kFrame }));

    const { page, errors } = await openPage(session,
                                            `?frame=${kFrame}&effect=${effect}&mode=640x480`);
    const ended = await until(page, () => zorvakPage.exitCode !== null && [zorvakPage.exitCode],
                              120000);
    assert.deepEqual(ended, [0], 'the run ends by itself after its frame');
    const psnr = await canvasPsnr(page, `ref/${effect}/${png}`);
    t.diagnostic(`PSNR ${psnr} dB`);
    assert.ok(psnr >= 40, `PSNR ${psnr.toFixed(1)} dB`);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
