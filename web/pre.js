// Runs before the game: the data folder is the page's IndexedDB, read into memory before main starts, so
// the game finds its save where it always does. Writes are pushed back as they happen (storage_web.cpp).
// One tab plays at a time: two would each save over the other's progress, as two programs on one data
// folder would on the desktop, so a second tab waits until the first is closed.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  var folder = '/BrickCrew';
  addRunDependency('brick-data-folder');
  function mount() {
    FS.mkdir(folder);
    FS.mount(IDBFS, {}, folder);
    FS.syncfs(true, function(err) {
      // Without IndexedDB (a private window that forbids it) the game still runs, on a folder in memory.
      if (err) console.warn('[storage] cannot read the data folder: ' + err);
      removeRunDependency('brick-data-folder');
    });
  }
  if (!navigator.locks) {
    mount();
    return;
  }
  // The lock is the tab's for as long as the page lives; the browser lets it go with the page.
  navigator.locks.request('brickcrew-data-folder', {ifAvailable: true}, function(lock) {
    if (lock) {
      mount();
      return new Promise(function() {});
    }
    if (Module['onBusy']) Module['onBusy']();
    return navigator.locks.request('brickcrew-data-folder', function() {
      if (Module['onFree']) Module['onFree']();
      mount();
      return new Promise(function() {});
    });
  });
});
