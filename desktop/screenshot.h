// The screenshot mode: the window rendered and saved without a person, for documentation
// pictures and automated looks at the rendering.
#pragma once

#include <QString>

class MainWindow;

namespace engine {

// After 1.5 s selects results tab `tab` and types `search` into the first visible search
// box; 0.6 s later saves the window to `path` and quits. A save that fails is not reported.
void startScreenshot(MainWindow* window, const QString& path, int tab, const QString& search);

}  // namespace engine
