// The program's waits in the browser build without threads. The program runs on the page's own
// thread there, so every wait hands the thread back to the page (its input, paints and music run
// meanwhile) and, on waking, first runs what the threaded build's threads would have done in the
// meantime: the timers due and the sound following the clock (ZorvakAfterWait). The program's
// own sleeps and yields (std::this_thread::sleep_for, std::this_thread::yield) are these waits.
#pragma once

extern "C" {

// Waits for ms milliseconds.
void ZorvakWait(double ms);
// Lets the page run what is waiting, and comes back at once.
void ZorvakYield();
// Waits until the page's next paint, or for mostMs where the page paints rarely (in the
// background).
void ZorvakWaitForPaint(int mostMs);

}  // extern "C"
