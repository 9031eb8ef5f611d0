// PNG pictures on the web page, made by the browser (canvas toDataURL)
// instead of libpng: a script's shot goes into the page's test API, a
// screenshot is downloaded.
#pragma once

#include <string>

#include "platform/emulated/machine.h"

namespace host {

// Offer `picture` to the person at the page as a download named `name`.
void DownloadPng(const std::string& name, const machine::Picture& picture);

}  // namespace host
