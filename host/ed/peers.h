// What the command loop asks of the database and input areas.
#pragma once

#include <string>
#include <vector>

void kyedPeerClearPickFirst();
int kyedPeerOpenSelectionSets();
int kyedPeerOpenObjectCount();
std::vector<std::wstring> kyedPeerOpenObjects();
int kyedPeerResourceStackDepth();
void kyedPeerFlushRegen();
