#pragma once

// The audio steps shared by audio and video transcoding: the decoder of the best audio
// stream, an AAC encoder that matches it, and the packet-by-packet path from decoder
// through resampler and sample FIFO to whole encoder frames written to the output.

#include <cstdint>

#include "native/varnel_media/FfmpegHandles.h"

namespace varnel_media {

// What one transcoded audio track carries from packet to packet.
struct AudioTrack
{
    ResamplerPtr resampler; // made on the first decoded frame
    FifoPtr fifo;
    FramePtr decoded;
    FramePtr converted;
    int converted_capacity = 0;
    int64_t next_pts = 0; // in samples at the encoder's rate, continuous over the output
};

// A frame of count samples in the encoder's format, read from the FIFO. 0 or FFmpeg's code.
int read_fifo_frame(AVAudioFifo* fifo, const AVCodecContext* encoder, int count, FramePtr& frame);

// Best audio stream and its opened decoder. 0, FFmpeg's code, or -12.
int open_audio_decoder(AVFormatContext* input, CodecPtr& decoder, int& stream_index);

// AAC encoder at bit_rate with the decoder's rate and layout, and its output stream.
// 0; -1 when the build has no AAC encoder; -12; or FFmpeg's code.
int setup_audio_encoder(AVFormatContext* output, CodecPtr& encoder,
    const AVCodecContext* decoder, int64_t bit_rate);

// Allocates the FIFO and frames of track for encoder. 0 or -12.
int prepare_audio_track(AudioTrack& track, const AVCodecContext* encoder);

// Decodes packet, queues its samples and writes every whole encoder frame. A packet the
// decoder refuses is skipped (0). Negative for a failure of resampling, encoding or
// writing: the output cannot be trusted after that.
int process_audio_packet(AVFormatContext* output, AVCodecContext* decoder,
    AVCodecContext* encoder, const AVPacket* packet, int output_index, AudioTrack& track);

// Drains the decoder, encodes what is left in the FIFO as one shorter frame and drains the
// encoder. 0 or the negative code of the first failure.
int flush_audio_encoder(AVFormatContext* output, AVCodecContext* decoder,
    AVCodecContext* encoder, int output_index, AudioTrack& track);

} // namespace varnel_media
