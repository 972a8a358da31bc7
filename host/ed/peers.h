// What the command loop asks of the database and input areas.
#pragma once

#include <string>
#include <vector>

class KyEdInputStream;
void kyedPeerClearPickFirst(KyEdInputStream* in);
int kyedPeerOpenSelectionSets();
int kyedPeerOpenObjectCount();
std::vector<std::wstring> kyedPeerOpenObjects();
int kyedPeerResourceStackDepth();
void kyedPeerFlushRegen();
