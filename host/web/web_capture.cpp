// Video capture on the web page: not offered (the page has no files of
// its own to write a recording to). A script's `record FILE` stops the
// run as a shot that cannot be written does.
#include "host/video_capture.h"

namespace host {

bool StartVideoCapture(const std::string& path, CaptureOrigin, std::string& error) {
  error = "cannot record '" + path + "': video capture is not offered in the web page";
  return false;
}

bool CaptureRetrace(std::string&, CaptureOrigin&) { return true; }

bool StopVideoCapture(std::string&, std::string*) { return true; }

bool FinishVideoCapture(const std::string&) { return true; }

bool VideoCaptureRunning() { return false; }

std::string VideoCaptureTitle() { return ""; }

bool SetHotkeyVideoFormat(const std::string&, std::string&) { return true; }

}  // namespace host
