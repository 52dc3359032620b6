// The program's waits in the browser build without threads (waits.h), as imports the program's
// stack is set aside for (Asyncify) while the page runs. On waking, the work the threaded build's
// threads would have done meanwhile runs first, then the program goes on; both inside the page's
// guard for the program's callbacks, so a program that ends while it runs ends quietly.
mergeInto(LibraryManager.library, {
  $zorvakWaits__deps: ['$callUserCallback'],
  $zorvakWaits: {
    channel: null,  // for waits of no time: a timeout would take at least 4 ms once nested
    wake: function(wakeUp) {
      callUserCallback(() => {
        _ZorvakAfterWait();
        wakeUp();
      });
    },
  },

  ZorvakWait__deps: ['$zorvakWaits'],
  ZorvakWait: function(ms) {
    Asyncify.handleSleep((wakeUp) => setTimeout(() => zorvakWaits.wake(wakeUp), ms));
  },

  ZorvakYield__deps: ['$zorvakWaits'],
  ZorvakYield: function() {
    Asyncify.handleSleep((wakeUp) => {
      if (!zorvakWaits.channel) zorvakWaits.channel = new MessageChannel();
      zorvakWaits.channel.port1.onmessage = () => zorvakWaits.wake(wakeUp);
      zorvakWaits.channel.port2.postMessage(0);
    });
  },

  ZorvakWaitForPaint__deps: ['$zorvakWaits'],
  ZorvakWaitForPaint: function(mostMs) {
    Asyncify.handleSleep((wakeUp) => {
      let timeout = 0;
      const paint = requestAnimationFrame(() => {
        clearTimeout(timeout);
        zorvakWaits.wake(wakeUp);
      });
      timeout = setTimeout(() => {
        cancelAnimationFrame(paint);
        zorvakWaits.wake(wakeUp);
      }, mostMs);
    });
  },
});
