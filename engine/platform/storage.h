#pragma once
// Lasting storage for the data folder where its files live in memory: in the browser the folder is a
// copy of the page's IndexedDB, filled before the game starts (web/pre.js). The desktop's files are on
// disk already and need none of this (storage_web.cpp is the only implementation).
namespace engine {

// From now on every completed write in the data folder is pushed to lasting storage at once.
void PushDataFolderWrites();
// True while a push is on its way (the page should not be closed by a test before it is done).
bool DataFolderPushPending();

}  // namespace engine
