// The video encoder's module, libtankfield-video.so: H.264 (libx264) in
// MP4 or VP9 (libvpx) in WebM through FFmpeg's libraries
// (host/outputs/video_encode.h). It takes the host's file writer from the
// executable that loads it.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "host/outputs/file_write.h"
#include "host/outputs/video_encode.h"

namespace host {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Frames a second: one frame a retrace of the PC's 60 Hz display.
constexpr AVRational kFrameTime = {1, int(machine::kRetracesPerSecond)};
constexpr AVRational kFrameRate = {int(machine::kRetracesPerSecond), 1};
// A key frame every two seconds: a player can seek, a cut file still plays.
constexpr int kKeyFrameDistance = 2 * int(machine::kRetracesPerSecond);

// The encoders' settings. H.264 at constant quality 18, where pixel art
// keeps its edges (the default 23 blurs the terrain's texels); VP9 at
// constant quality 30 of 63, about the same look.
struct CodecSettings {
  const char* encoder;
  const char* muxer;
  const char* careful[3][2];   // option, value, for a script's recordings
  const char* realTime[3][2];  // for the hotkey's, beside the play
};
constexpr CodecSettings kH264 = {"libx264", "mp4",
                                 {{"preset", "medium"}, {"crf", "18"}, {nullptr, nullptr}},
                                 {{"preset", "veryfast"}, {"crf", "18"}, {nullptr, nullptr}}};
constexpr CodecSettings kVp9 = {"libvpx-vp9", "webm",
                                {{"crf", "30"}, {"deadline", "good"}, {"cpu-used", "2"}},
                                {{"crf", "30"}, {"deadline", "realtime"}, {"cpu-used", "8"}}};

// libavformat writes through these into the scratch file, at the level of
// its descriptor: MP4 seeks back to write its index at the start, reading
// the file again through a second context while it writes (faststart).
struct ScratchIo {
  int fd = -1;
  int64_t position = 0;
};

int WriteScratch(void* opaque, uint8_t* data, int bytes) {
  auto* io = static_cast<ScratchIo*>(opaque);
  for (int done = 0; done < bytes;) {
    const ssize_t wrote = pwrite(io->fd, data + done, size_t(bytes - done), io->position);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return AVERROR(wrote < 0 ? errno : EIO);
    done += int(wrote);
    io->position += wrote;
  }
  return bytes;
}

int ReadScratch(void* opaque, uint8_t* data, int bytes) {
  auto* io = static_cast<ScratchIo*>(opaque);
  ssize_t got = 0;
  do {
    got = pread(io->fd, data, size_t(bytes), io->position);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return AVERROR(errno);
  if (got == 0) return AVERROR_EOF;
  io->position += got;
  return int(got);
}

int64_t SeekScratch(void* opaque, int64_t offset, int whence) {
  auto* io = static_cast<ScratchIo*>(opaque);
  struct stat status {};
  if (fstat(io->fd, &status) != 0) return AVERROR(errno);
  if (whence & AVSEEK_SIZE) return status.st_size;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: io->position = offset; break;
    case SEEK_CUR: io->position += offset; break;
    case SEEK_END: io->position = status.st_size + offset; break;
    default: return AVERROR(EINVAL);
  }
  return io->position;
}

constexpr int kIoBytes = 1 << 16;

// A context on the scratch file at `fd`, for writing or for reading.
AVIOContext* ScratchContext(int fd, bool write) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBytes));
  auto* io = new ScratchIo{fd, 0};
  AVIOContext* context = buffer ? avio_alloc_context(buffer, kIoBytes, write ? 1 : 0, io,
                                                     write ? nullptr : ReadScratch,
                                                     write ? WriteScratch : nullptr, SeekScratch)
                                : nullptr;
  if (!context) {
    av_free(buffer);
    delete io;
  }
  return context;
}

void FreeScratchContext(AVIOContext*& context) {
  if (!context) return;
  delete static_cast<ScratchIo*>(context->opaque);
  av_freep(&context->buffer);
  avio_context_free(&context);
}

// The muxer's second look at its own output (MP4's faststart).
int OpenScratchAgain(AVFormatContext* muxer, AVIOContext** context, const char*, int flags, AVDictionary**) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  *context = ScratchContext(*static_cast<const int*>(muxer->opaque), false);
  return *context ? 0 : AVERROR(ENOMEM);
}

int CloseScratchAgain(AVFormatContext*, AVIOContext* context) {
  FreeScratchContext(context);
  return 0;
}

class FfmpegEncoder final : public VideoEncoder {
 public:
  bool Begin(const std::string& path, VideoFormat format, EncodeSpeed speed, std::string& error) {
    // The library's own chatter stays off the console; what fails is
    // reported with its reason.
    av_log_set_level(AV_LOG_ERROR);
    path_ = path;
    settings_ = format == VideoFormat::kMp4 ? &kH264 : &kVp9;
    speed_ = speed;
    scratch_ = CreateScratchBeside(path, error);
    if (scratch_) fd_ = fileno(scratch_);
    return scratch_ != nullptr;
  }

  ~FfmpegEncoder() override {
    avcodec_free_context(&codec_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    sws_freeContext(toYuv_);
    sws_freeContext(fit_);
    FreeScratchContext(io_);
    avformat_free_context(muxer_);
    if (scratch_) std::fclose(scratch_);
  }

  bool AddFrame(const machine::Picture& picture, std::string& error) override {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() < size_t(picture.width) * picture.height * 3) {
      return Fail(error, "empty picture");
    }
    if (!codec_ && !Open(picture, error)) return false;
    const bool same = picture.width == previous_.width && picture.height == previous_.height &&
                      picture.rgb == previous_.rgb;
    if (!same) {
      // The encoder may still hold the last frame's pixels.
      int code = av_frame_make_writable(frame_);
      if (code < 0) return Fail(error, AvError(code));
      const uint8_t* rgb = picture.rgb.data();
      if (picture.width != width_ || picture.height != height_) {
        Fit(picture);
        rgb = canvas_.data();
      }
      const uint8_t* planes[1] = {rgb};
      const int strides[1] = {width_ * 3};
      sws_scale(toYuv_, planes, strides, 0, height_, frame_->data, frame_->linesize);
      previous_ = picture;
    }
    frame_->pts = next_++;
    return Send(frame_, error);
  }

  uint64_t Frames() const override { return uint64_t(next_); }

  bool End(const TakenName* taken, std::string& error) override {
    if (!codec_) return Fail(error, "no frames");
    if (!Send(nullptr, error)) return false;
    int code = av_write_trailer(muxer_);
    avio_flush(io_);
    if (code < 0 || io_->error < 0) return Fail(error, AvError(code < 0 ? code : io_->error));
    const auto copy = [&](FILE* file, std::string& why) {
      std::vector<char> block(1 << 16);
      for (off_t at = 0;;) {
        const ssize_t got = pread(fd_, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          why = std::string("the scratch file cannot be read back: ") + std::strerror(errno);
          return false;
        }
        if (got == 0) return true;
        if (std::fwrite(block.data(), 1, size_t(got), file) != size_t(got)) {
          why = std::strerror(errno);
          return false;
        }
        at += got;
      }
    };
    return taken ? WriteOverTakenName(*taken, error, copy) : WriteFileWhole(path_, error, copy);
  }

 private:
  bool Fail(std::string& error, const std::string& why) {
    error = CannotWrite(path_, why);
    return false;
  }

  // The codec, the container and the converter, at the first frame: its
  // size is the video's.
  bool Open(const machine::Picture& first, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name(settings_->encoder);
    if (!codec) return Fail(error, std::string("this FFmpeg has no ") + settings_->encoder + " encoder");
    int code = avformat_alloc_output_context2(&muxer_, nullptr, settings_->muxer, nullptr);
    if (code < 0) return Fail(error, AvError(code));
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!codec_ || !frame_ || !packet_) return Fail(error, "out of memory");
    // yuv420p takes even sizes; an odd one gets a black line more.
    width_ = (first.width + 1) & ~1;
    height_ = (first.height + 1) & ~1;
    codec_->width = width_;
    codec_->height = height_;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->time_base = kFrameTime;
    codec_->framerate = kFrameRate;
    codec_->gop_size = kKeyFrameDistance;
    codec_->bit_rate = 0;  // constant quality
    // The display's sRGB colours, converted with the BT.709 matrix into
    // the limited range every player expects, and said so in the stream.
    codec_->colorspace = AVCOL_SPC_BT709;
    codec_->color_primaries = AVCOL_PRI_BT709;
    codec_->color_trc = AVCOL_TRC_IEC61966_2_1;
    codec_->color_range = AVCOL_RANGE_MPEG;
    if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    const auto& chosen = speed_ == EncodeSpeed::kRealTime ? settings_->realTime : settings_->careful;
    for (const auto& option : chosen) {
      if (option[0]) av_dict_set(&options, option[0], option[1], 0);
    }
    // libx264 picks its threads itself; libvpx works on one unless told,
    // and a row of tiles a thread (row-mt) lets a 640-pixel frame use more.
    if (settings_ == &kVp9) {
      codec_->thread_count = 4;
      av_dict_set(&options, "row-mt", "1", 0);
    }
    code = avcodec_open2(codec_, codec, &options);
    av_dict_free(&options);
    if (code < 0) return Fail(error, std::string(settings_->encoder) + ": " + AvError(code));

    io_ = ScratchContext(fd_, true);
    if (!io_) return Fail(error, "out of memory");
    muxer_->pb = io_;
    // No time stamp or library version in the file: the same frames give
    // the same bytes.
    muxer_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    stream_ = avformat_new_stream(muxer_, nullptr);
    if (!stream_) return Fail(error, "out of memory");
    code = avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (code < 0) return Fail(error, AvError(code));
    stream_->time_base = kFrameTime;
    stream_->avg_frame_rate = kFrameRate;
    // MP4 with its index at the start (faststart), so that a browser plays
    // it as it arrives: at the end the muxer reads the file again through
    // a second context on the scratch file and moves it up.
    AVDictionary* muxing = nullptr;
    if (settings_ == &kH264) {
      av_dict_set(&muxing, "movflags", "+faststart", 0);
      muxer_->opaque = &fd_;
      muxer_->io_open = OpenScratchAgain;
      muxer_->io_close2 = CloseScratchAgain;
      muxer_->url = av_strdup("");
    }
    code = avformat_write_header(muxer_, &muxing);
    av_dict_free(&muxing);
    if (code < 0) return Fail(error, AvError(code));

    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width_;
    frame_->height = height_;
    code = av_frame_get_buffer(frame_, 0);
    if (code < 0) return Fail(error, AvError(code));
    toYuv_ = sws_getContext(width_, height_, AV_PIX_FMT_RGB24, width_, height_, AV_PIX_FMT_YUV420P,
                            SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!toYuv_) return Fail(error, "no converter from RGB to yuv420p");
    sws_setColorspaceDetails(toYuv_, sws_getCoefficients(SWS_CS_ITU709), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    return true;
  }

  // `picture` into the video's size: scaled to fit (only down; a smaller
  // picture keeps its pixels), its shape kept, in the middle, black
  // around it.
  void Fit(const machine::Picture& picture) {
    canvas_.assign(size_t(width_) * height_ * 3, 0);
    const double scale = std::min({1.0, double(width_) / picture.width, double(height_) / picture.height});
    const int w = std::max(1, int(picture.width * scale + 0.5));
    const int h = std::max(1, int(picture.height * scale + 0.5));
    const uint8_t* rows = picture.rgb.data();
    int stride = picture.width * 3;
    if (w != picture.width || h != picture.height) {
      fit_ = sws_getCachedContext(fit_, picture.width, picture.height, AV_PIX_FMT_RGB24, w, h,
                                  AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
      fitted_.resize(size_t(w) * h * 3);
      const uint8_t* from[1] = {picture.rgb.data()};
      const int fromStride[1] = {stride};
      uint8_t* to[1] = {fitted_.data()};
      const int toStride[1] = {w * 3};
      if (fit_) sws_scale(fit_, from, fromStride, 0, picture.height, to, toStride);
      rows = fitted_.data();
      stride = w * 3;
    }
    const int left = (width_ - w) / 2, top = (height_ - h) / 2;
    for (int y = 0; y < h; ++y) {
      std::memcpy(&canvas_[(size_t(top + y) * width_ + left) * 3], rows + size_t(y) * stride, size_t(w) * 3);
    }
  }

  // A frame into the encoder (nullptr: the end), and what comes out of it
  // into the file.
  bool Send(AVFrame* frame, std::string& error) {
    int code = avcodec_send_frame(codec_, frame);
    if (code < 0) return Fail(error, AvError(code));
    for (;;) {
      code = avcodec_receive_packet(codec_, packet_);
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
      if (code < 0) return Fail(error, AvError(code));
      av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      code = av_interleaved_write_frame(muxer_, packet_);
      if (code < 0) return Fail(error, AvError(code));
    }
  }

  std::string path_;
  const CodecSettings* settings_ = nullptr;
  EncodeSpeed speed_ = EncodeSpeed::kCareful;
  FILE* scratch_ = nullptr;
  int fd_ = -1;  // the scratch file's descriptor, written and read at given offsets
  AVFormatContext* muxer_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* toYuv_ = nullptr;
  SwsContext* fit_ = nullptr;
  int width_ = 0, height_ = 0;     // the video's size
  machine::Picture previous_;      // the last picture converted
  std::vector<uint8_t> canvas_;    // a picture of another size, fitted
  std::vector<uint8_t> fitted_;    // scratch of the scaling
  int64_t next_ = 0;               // the next frame's number
};

}  // namespace

}  // namespace host

// The module's entry and build (host/outputs/video_encode_loader.cpp).
extern "C" {
__attribute__((visibility("default"))) extern const char* const tankfield_video_build;
const char* const tankfield_video_build = TANKFIELD_WINDOW_BUILD;

__attribute__((visibility("default"))) host::VideoEncoder* tankfield_video_encoder(
    const std::string* path, host::VideoFormat format, host::EncodeSpeed speed, std::string* error) {
  auto encoder = std::make_unique<host::FfmpegEncoder>();
  if (!encoder->Begin(*path, format, speed, *error)) return nullptr;
  return encoder.release();
}
}
