/*
 * Builds a DSDIFF file in memory from the inside out: each chunk's data is finished in its own
 * ByteWriter before DffChunk wraps it, because the size goes in front. MakeDff then joins the
 * chunks and puts the FRM8 header before them.
 */
#include "tests/support/DffWriter.h"

#include "tests/support/ByteWriter.h"
#include "tests/support/DsdPattern.h"

namespace testsupport {

// The size leaves out the pad byte: three bytes of data give size 3 and, with a four-letter id, a
// chunk of 16 bytes.
std::vector<uint8_t> DffChunk(const std::string& id, const std::vector<uint8_t>& data)
{
    ByteWriter w;
    w.Text(id);
    w.BE64(data.size());
    w.Append(data);
    if (data.size() % 2 != 0)
        w.U8(0);
    return w.Take();
}

namespace {

std::vector<uint8_t> TextChunk(const std::string& id, const std::string& text)
{
    ByteWriter w;
    w.BE32(static_cast<uint32_t>(text.size()));
    w.Text(text);
    return DffChunk(id, w.Take());
}

}  // namespace

std::vector<uint8_t> MakeDff(const DffLayout& layout)
{
    ByteWriter fs;
    fs.BE32(layout.frequency);
    ByteWriter chnl;
    chnl.BE16(static_cast<uint16_t>(layout.channels));
    // Five channels give SLFT, SRGT, C002, C003, C004; the modulo keeps the ids at four characters
    // from channel 10 on.
    for (uint32_t c = 0; c < layout.channels; ++c)
        chnl.Text(c == 0 ? "SLFT" : c == 1 ? "SRGT" : "C00" + std::to_string(c % 10));
    ByteWriter cmpr;
    cmpr.Text(layout.compression);
    // 14 is the length of the text after it; with the zero byte the name fills 16 bytes.
    cmpr.U8(14);
    cmpr.Text("not compressed");
    cmpr.U8(0);

    ByteWriter prop;
    prop.Text("SND ");
    prop.Append(DffChunk("FS  ", fs.Take()));
    prop.Append(DffChunk("CHNL", chnl.Take()));
    prop.Append(DffChunk("CMPR", cmpr.Take()));

    ByteWriter diin;
    if (!layout.artist.empty())
        diin.Append(TextChunk("DIAR", layout.artist));
    if (!layout.title.empty())
        diin.Append(TextChunk("DITI", layout.title));
    // Stays empty without artist and title, so appending it adds nothing.
    const auto info = diin.Size() > 0 ? DffChunk("DIIN", diin.Take()) : std::vector<uint8_t>{};

    std::vector<uint8_t> sound;
    if (layout.dst) {
        ByteWriter frte;
        frte.BE32(1);
        frte.BE16(75);
        ByteWriter dst;
        dst.Append(DffChunk("FRTE", frte.Take()));
        dst.Append(DffChunk("DSTF", std::vector<uint8_t>(10, 0x55)));
        sound = DffChunk("DST ", dst.Take());
    } else {
        const auto byte = layout.byte ? layout.byte : DsdPatternByte;
        std::vector<uint8_t> data;
        data.reserve(layout.bytesPerChannel * layout.channels);
        // Index outside, channel inside: stereo is stored as left 0, right 0, left 1, right 1.
        for (uint64_t i = 0; i < layout.bytesPerChannel; ++i)
            for (uint32_t c = 0; c < layout.channels; ++c)
                data.push_back(byte(c, i));
        sound = DffChunk("DSD ", data);
    }

    ByteWriter form;
    form.Text("DSD ");
    ByteWriter fver;
    fver.BE32(0x01050000);
    form.Append(DffChunk("FVER", fver.Take()));
    form.Append(DffChunk("PROP", prop.Take()));
    if (layout.infoBeforeData)
        form.Append(info);
    form.Append(sound);
    if (!layout.infoBeforeData)
        form.Append(info);

    ByteWriter w;
    w.Text("FRM8");
    w.BE64(form.Size());
    w.Append(form.Take());
    auto bytes = w.Take();
    // Cuts the bytes only; the chunk sizes still announce the full file.
    if (layout.truncateTo != 0 && layout.truncateTo < bytes.size())
        bytes.resize(layout.truncateTo);
    return bytes;
}

}  // namespace testsupport
