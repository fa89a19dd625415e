// One manager per Windows session: a second start hands over to the running one and ends.
#pragma once

// True when another manager runs in this session: its window has been brought to the front (restored if it was
// minimised) and this process should end with exit code 0. False when this process is the session's manager;
// it then holds the session's instance mutex until it ends.
bool HandOverToRunningInstance();
