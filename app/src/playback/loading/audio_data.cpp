#include "playback/loading/audio_data.h"

#include <algorithm>

namespace velmar::playback {

std::shared_ptr<const AudioData> AudioData::make(std::vector<float> left, double sampleRate) {
    auto data = std::make_shared<AudioData>();
    data->left_ = std::make_shared<const std::vector<float>>(std::move(left));
    data->right_ = data->left_;
    data->l = data->left_->data();
    data->r = data->l;
    data->total = static_cast<int64_t>(data->left_->size());
    data->sr = sampleRate;
    return data;
}

std::shared_ptr<const AudioData> AudioData::make(std::vector<float> left, std::vector<float> right,
                                                 double sampleRate) {
    auto data = std::make_shared<AudioData>();
    data->left_ = std::make_shared<const std::vector<float>>(std::move(left));
    data->right_ = std::make_shared<const std::vector<float>>(std::move(right));
    data->l = data->left_->data();
    data->r = data->right_->data();
    data->total = static_cast<int64_t>(std::min(data->left_->size(), data->right_->size()));
    data->sr = sampleRate;
    return data;
}

}  // namespace velmar::playback
