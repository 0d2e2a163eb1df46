#include "BridgeScript.h"

namespace quillow
{

const char* bridgeScriptText() noexcept
{
    // The text keeps the indentation it has here: it begins with a line feed and ends with the
    // four spaces before the closing delimiter.
    return R"JS(
        (function () {
          window.onParamChange = function (path, value) {
            try {
              window.__JUCE__.backend.emitEvent('uiParamChange', { path: path, value: value });
            } catch (e) {
              console.error('Quillowmarsten native bridge failed:', e);
            }
          };

          var uiReadySent = false;
          function trySignalUiReady () {
            if (uiReadySent || typeof window.setParam !== 'function') return;
            uiReadySent = true;
            try { window.__JUCE__.backend.emitEvent('uiReady', {}); } catch (e) {}
          }
          var uiReadyPoll = setInterval(function () {
            trySignalUiReady();
            if (uiReadySent) clearInterval(uiReadyPoll);
          }, 50);
          trySignalUiReady();
        })();
    )JS";
}

} // namespace quillow
