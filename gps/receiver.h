#pragma once

// One receive step; runs after every message the main window handles.
int gpsReceiveStep();
