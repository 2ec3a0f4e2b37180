#pragma once

// Whether a save writes the state always or only where the stored copy differs (LocalDataService::Write).
enum class StateWrite { always, unlessStored };
