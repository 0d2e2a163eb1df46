#pragma once

namespace quillow
{

/** The script injected into every document of the browser view, before the document's own
    scripts: it defines window.onParamChange, which turns each change the page reports into a
    "uiParamChange" event, and announces the page with one "uiReady" event as soon as the page
    has defined window.setParam (checked at once and then every 50 ms). */
const char* bridgeScriptText() noexcept;

} // namespace quillow
