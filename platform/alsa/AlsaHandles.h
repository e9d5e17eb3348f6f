/*
 * Ties ALSA handles and parameter records to the calls that close or free them, through unique_ptr
 * deleters. A deleter runs for a non-null pointer only, so an owner may be empty. The Make
 * functions allocate the records, and their callers must test the result before handing it to
 * ALSA.
 */
#pragma once

#include <alsa/asoundlib.h>

#include <memory>

// Owners of ALSA handles and parameter records (internal to the ALSA layer
// and the device list).
namespace platform::alsa {

// The result of the close is dropped, since a deleter has no way to report it.
struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct CtlCloser {
    void operator()(snd_ctl_t* ctl) const { snd_ctl_close(ctl); }
};
using CtlHandle = std::unique_ptr<snd_ctl_t, CtlCloser>;

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

struct SwParamsFree {
    void operator()(snd_pcm_sw_params_t* p) const { snd_pcm_sw_params_free(p); }
};
using SwParams = std::unique_ptr<snd_pcm_sw_params_t, SwParamsFree>;

struct CardInfoFree {
    void operator()(snd_ctl_card_info_t* p) const { snd_ctl_card_info_free(p); }
};
using CardInfo = std::unique_ptr<snd_ctl_card_info_t, CardInfoFree>;

struct PcmInfoFree {
    void operator()(snd_pcm_info_t* p) const { snd_pcm_info_free(p); }
};
using PcmInfo = std::unique_ptr<snd_pcm_info_t, PcmInfoFree>;

// Each answers null when memory cannot be had.
inline HwParams MakeHwParams()
{
    snd_pcm_hw_params_t* p = nullptr;
    // The status decides, not the pointer: on a negative code the owner is made empty whatever p
    // holds.
    return HwParams(snd_pcm_hw_params_malloc(&p) == 0 ? p : nullptr);
}
inline SwParams MakeSwParams()
{
    snd_pcm_sw_params_t* p = nullptr;
    return SwParams(snd_pcm_sw_params_malloc(&p) == 0 ? p : nullptr);
}
inline CardInfo MakeCardInfo()
{
    snd_ctl_card_info_t* p = nullptr;
    return CardInfo(snd_ctl_card_info_malloc(&p) == 0 ? p : nullptr);
}
inline PcmInfo MakePcmInfo()
{
    snd_pcm_info_t* p = nullptr;
    return PcmInfo(snd_pcm_info_malloc(&p) == 0 ? p : nullptr);
}

}  // namespace platform::alsa
