// The demo in a real browser: it starts from its dialog, shows changing frames, plays its music in
// step with the native run, and reports bad data with the native demo's message.
import assert from 'node:assert/strict';
import { copyFileSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { canvasPrint, kBuilds, nativeData, openBrowser, openPage, runNative, temporaryFolder,
         until } from './browser.mjs';

const badData = temporaryFolder();
let session;

before(async () => {
  session = await openBrowser({ '/bad/': badData });
});
after(async () => {
  await session?.close();
  rmSync(badData, { recursive: true, force: true });
});

describe('the page', () => {
  for (const { name, isolated } of kBuilds) {
    test(`${name}: starts from the dialog; Enter starts the demo, its frames change and its ` +
         'music plays', async () => {
      const { page, errors } = await openPage(session, '', { isolated });
      // The page runs the build that fits it, and says which.
      assert.deepEqual(await page.evaluate(() => [crossOriginIsolated, zorvakPage.threads]),
                       [isolated, isolated]);
      // The dialog shows first, drawn by the dialog code, and waits.
      await until(page, () => zorvakPage.frames >= 1, 30000);
      const dialog = await canvasPrint(page);
      await new Promise((done) => setTimeout(done, 500));
      assert.equal(await canvasPrint(page), dialog, 'the dialog waits for an answer');
      await page.keyboard.press('Enter');  // OK is the default button
      // The first effect comes in a few seconds into the song; before it the screen is black.
      await until(page, () => zorvakMusic.position?.seconds > 5, 60000);
      const first = await canvasPrint(page);
      assert.notEqual(first, dialog);
      assert.match(first, /^640x480:/, 'the preselected mode, 640 x 480');
      await until(page, (shown) => zorvakPage.frames >= shown + 30, 30000,
                  await page.evaluate(() => zorvakPage.frames));
      assert.notEqual(await canvasPrint(page), first, 'the frames change');

      assert.equal(await page.evaluate(() => zorvakMusic.context.state), 'running');
      const heard = await until(page, () => zorvakMusic.position, 20000);
      const later = await until(page, (seconds) => zorvakMusic.position.seconds > seconds + 0.5,
                                20000, heard.seconds);
      assert.ok(later);
      assert.equal(await page.evaluate(() => zorvakPage.exitCode), null, 'still running');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('holds the music until the first click, as browsers require', async () => {
    const strict = await openBrowser({}, { autoplay: false });
    try {
      const { page, errors } = await openPage(strict, '?mode=640x480');
      await until(page, () => zorvakPage.frames >= 30, 60000);
      assert.equal(await page.evaluate(() => zorvakMusic.context.state), 'suspended');
      assert.equal(await page.evaluate(() => zorvakMusic.position), null, 'the song waits');
      assert.match(await page.$eval('#status', (status) => status.textContent), /Click/);
      await page.click('#canvas');
      await until(page, () => zorvakMusic.context.state === 'running', 10000);
      await until(page, () => zorvakMusic.position !== null, 20000);
      assert.deepEqual(errors, []);
    } finally {
      await strict.close();
    }
  });

  test('the seek and pause keys move and hold the music with the clock', async (t) => {
    const { page, errors } = await openPage(session, '?mode=640x480&log=1');
    await until(page, () => zorvakMusic.position?.seconds > 1, 60000);
    // Two seeks of 10 s forward: the skipped commands are applied (the first effect switch among
    // them) and the song goes on from the new moment. How far the song jumped is its move less
    // the time the audio context's clock took meanwhile (which a busy machine does not change):
    // about 20 s for the two seeks, 10 s if one of them left the song playing on. (Two presses in
    // one frame are one seek, as natively: each waits for the one before.)
    const songAt = () => ({ song: zorvakMusic.position.seconds,
                            sound: zorvakMusic.context.currentTime });
    const before = await page.evaluate(songAt);
    await page.keyboard.press('ArrowRight');
    await until(page, () => zorvakMusic.position?.seconds > 9, 30000);
    await page.keyboard.press('ArrowRight');
    await until(page, () => zorvakMusic.position?.seconds > 19, 30000);
    const after = await page.evaluate(songAt);
    const jumped = (after.song - before.song) - (after.sound - before.sound);
    t.diagnostic(`the song jumped ${jumped.toFixed(2)} s`);
    assert.ok(jumped > 15, `the song jumped ${jumped} s for two seeks of 10 s`);
    assert.ok(await page.evaluate(() => zorvakPage.log.some((line) => / music 1$/.test(line))));
    await page.keyboard.press('Space');
    await new Promise((done) => setTimeout(done, 500));
    const held = await page.evaluate(() => zorvakMusic.position.seconds);
    await new Promise((done) => setTimeout(done, 1000));
    assert.equal(await page.evaluate(() => zorvakMusic.position.seconds), held, 'paused');
    await page.keyboard.press('Space');
    await until(page, (seconds) => zorvakMusic.position.seconds > seconds + 0.3, 10000, held);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // "<clock ms> music <command>": the first switch to an effect of the show (1 to 9).
  const firstSwitch = (lines) => {
    for (const line of lines) {
      const match = /^(\d+) music (\d+)$/.exec(line.trim());
      if (match && Number(match[2]) >= 1 && Number(match[2]) < 10) {
        return { ms: Number(match[1]), command: Number(match[2]) };
      }
    }
    return null;
  };
  let nativeSwitch = null;
  const expectedSwitch = () => {
    if (nativeSwitch) return nativeSwitch;
    const native = runNative(['--data', nativeData, '--headless', '--log-commands',
                              '--seconds', '8']);
    assert.equal(native.status, 0, native.stderr);
    nativeSwitch = firstSwitch(native.stdout.split('\n'));
    assert.ok(nativeSwitch, native.stdout);
    return nativeSwitch;
  };

  for (const { name, isolated } of kBuilds) {
    test(`${name}: switches to the first effect within 100 ms of the native run, and ends at ` +
         'its deadline', async (t) => {
      const expected = expectedSwitch();
      // The run ends by itself a second after the switch: its timers fire in real time.
      const seconds = Math.ceil(expected.ms / 1000) + 1;
      const { page, errors } = await openPage(session, `?mode=640x480&log=1&seconds=${seconds}`,
                                              { isolated });
      await until(page, () => zorvakPage.log.some((line) => /^\d+ music [1-9]$/.test(line)),
                  expected.ms + 30000);
      const shown = firstSwitch(await page.evaluate(() => zorvakPage.log));
      assert.equal(shown.command, expected.command);
      // The moment is read on the song, not on the machine's clock: a busy machine starts the
      // worklet late and brings its reports late, which moves the song and the switch alike. From
      // the row's hand-over to the switch shown is the page's own delay (the output's latency, the
      // program's next frame), added to the clock's moment the song's schedule gives that row.
      const handedOver = (await page.evaluate(() => zorvakMusic.handedOver))
        .find((note) => note.command === shown.command && note.clockMs <= shown.ms);
      assert.ok(handedOver, 'the switch came from a row the worklet reported');
      const songMs = Math.round(handedOver.scheduledMs + (shown.ms - handedOver.clockMs));
      t.diagnostic(`song ${songMs} ms, clock ${shown.ms} ms, native ${expected.ms} ms`);
      assert.ok(Math.abs(songMs - expected.ms) <= 100,
                `the browser switched at ${songMs} ms of the song (clock ${shown.ms} ms), ` +
                `the native run at ${expected.ms} ms`);
      const ended = await until(page, () => zorvakPage.exitCode !== null && [zorvakPage.exitCode],
                                30000);
      assert.deepEqual(ended, [0], 'the run ends at its deadline');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe('bad data', () => {
  const files = readdirSync(nativeData);
  // Each case: a folder of the data with one fault, served to the page and given to the native
  // demo alike.
  const cases = [
    { name: 'a missing archive', fault: (folder) => rmSync(join(folder, 'zorvak.dat')) },
    { name: 'an archive cut short', fault: (folder) => {
      const path = join(folder, 'zorvak.dat');
      writeFileSync(path, readFileSync(path).subarray(0, 5000));
    } },
    { name: 'a missing scene file', fault: (folder) => rmSync(join(folder, 'kk4.msh')) },
  ];
  for (const [index, { name, fault }] of cases.entries()) {
    test(`${name} gives the native message in the page`, async () => {
      const folder = join(badData, String(index));
      readdirSync(badData);  // the overlay folder exists
      (await import('node:fs')).mkdirSync(folder);
      for (const file of files) copyFileSync(join(nativeData, file), join(folder, file));
      fault(folder);
      const native = runNative(['--data', folder, '--headless', '--seconds', '2']);
      assert.notEqual(native.status, 0);

      const { page } = await openPage(session, `?data=bad/${index}&mode=640x480`);
      const exitCode = await until(page, () => zorvakPage.exitCode, 60000);
      assert.equal(exitCode, native.status);
      const [message] = await page.evaluate(() => zorvakPage.messages);
      assert.ok(message, 'a message box shows in the page');
      assert.ok(native.stderr.includes(`${message.caption}: ${message.text}`),
                `page: ${message.caption}: ${message.text}\nnative: ${native.stderr}`);
      assert.equal(await page.$eval('#message', (box) => getComputedStyle(box).display), 'block');
      await page.close();
    });
  }
});
