/*
 * Holds one animation frame: an optional bitmap from the same factory and five time values kept as
 * given. Each interface method first records the call through core_ and then reads or writes one
 * field. The C++-side setters, SameContent, CopyInto and ToJson do the same work without
 * recording. Equals compares by content. Copies are made through a Factory and come back null when
 * it cannot make one.
 */
#include "host/lib/ani_frame.h"

#include "host/lib/bitmap.h"
#include "host/lib/factory.h"

namespace qfhost {

AniFrame::AniFrame(ObjectKey, Factory& factory, int id) : core_(factory, "AniFrame", id) {}

void AniFrame::ReservedObject0() {
    core_.Log("ReservedObject0");
}

bool AniFrame::Equals(IQFObject* other) {
    core_.Log("Equals", static_cast<const IQFObject*>(other));
    // Null, or any object that is not an AniFrame, is unequal.
    if (!other) return false;
    const AniFrame* o = dynamic_cast<const AniFrame*>(other);
    // The same object is equal without comparing its content.
    return o && (o == this || SameContent(*o));
}

std::string AniFrame::Jsonize() {
    core_.Log("Jsonize");
    return ToJson().serialize();
}

IQFBitmap* AniFrame::GetBitmap() {
    core_.Log("GetBitmap");
    return bitmap_;
}

void AniFrame::SetBitmap(IQFBitmap* bitmap) {
    core_.Log("SetBitmap", static_cast<const IQFObject*>(bitmap));
    // A non-null pointer that is not a host Bitmap is ignored and the frame keeps its bitmap; null
    // clears it.
    if (bitmap && !AsBitmap(bitmap)) return;
    // AssignBitmap also leaves the frame unchanged for a bitmap made by another factory.
    AssignBitmap(AsBitmap(bitmap));
}

int AniFrame::GetTimeType() {
    core_.Log("GetTimeType");
    return time_type_;
}

void AniFrame::SetTimeType(int type) {
    core_.Log("SetTimeType", type);
    // Any integer is stored, including values other than 0 and 1.
    time_type_ = type;
}

int AniFrame::GetTimeSecNumerator() {
    core_.Log("GetTimeSecNumerator");
    return sec_numerator_;
}

void AniFrame::SetTimeSecNumerator(int value) {
    core_.Log("SetTimeSecNumerator", value);
    sec_numerator_ = value;
}

int AniFrame::GetTimeSecDenominator() {
    core_.Log("GetTimeSecDenominator");
    return sec_denominator_;
}

void AniFrame::SetTimeSecDenominator(int value) {
    core_.Log("SetTimeSecDenominator", value);
    sec_denominator_ = value;
}

int AniFrame::GetTimeFpsNumerator() {
    core_.Log("GetTimeFpsNumerator");
    return fps_numerator_;
}

void AniFrame::SetTimeFpsNumerator(int value) {
    core_.Log("SetTimeFpsNumerator", value);
    fps_numerator_ = value;
}

int AniFrame::GetTimeFpsDenominator() {
    core_.Log("GetTimeFpsDenominator");
    return fps_denominator_;
}

void AniFrame::SetTimeFpsDenominator(int value) {
    core_.Log("SetTimeFpsDenominator", value);
    fps_denominator_ = value;
}

bool AniFrame::AssignBitmap(Bitmap* bitmap) {
    // Null is always accepted and clears the bitmap; a non-null bitmap must share this frame's
    // factory.
    if (bitmap && &bitmap->factory() != &factory()) return false;
    bitmap_ = bitmap;
    return true;
}

void AniFrame::SetSecondsTime(int numerator, int denominator) {
    // Only the seconds pair and the type change; the frame-rate pair keeps its old values, so both
    // forms stay stored.
    time_type_ = 0;
    sec_numerator_ = numerator;
    sec_denominator_ = denominator;
}

void AniFrame::SetFrameRateTime(int numerator, int denominator) {
    // Likewise only the frame-rate pair and the type change here; the seconds pair is left as it
    // was.
    time_type_ = 1;
    fps_numerator_ = numerator;
    fps_denominator_ = denominator;
}

bool AniFrame::SameContent(const AniFrame& other) const {
    if (time_type_ != other.time_type_ || sec_numerator_ != other.sec_numerator_ ||
        sec_denominator_ != other.sec_denominator_ || fps_numerator_ != other.fps_numerator_ ||
        fps_denominator_ != other.fps_denominator_) {
        return false;
    }
    // If one frame has a bitmap and the other does not, they are unequal.
    if ((bitmap_ == nullptr) != (other.bitmap_ == nullptr)) return false;
    // Two null bitmaps are equal, and two pointers to the same bitmap are equal without comparing
    // pixels.
    return !bitmap_ || bitmap_ == other.bitmap_ || bitmap_->SameContent(*other.bitmap_);
}

AniFrame* AniFrame::Copy() const {
    return CopyInto(factory());
}

AniFrame* AniFrame::CopyInto(Factory& factory) const {
    // The new frame starts from the factory's defaults and then takes all five time values.
    AniFrame* copy = factory.MakeAniFrame();
    if (!copy) return nullptr;
    copy->time_type_ = time_type_;
    copy->sec_numerator_ = sec_numerator_;
    copy->sec_denominator_ = sec_denominator_;
    copy->fps_numerator_ = fps_numerator_;
    copy->fps_denominator_ = fps_denominator_;
    if (bitmap_) {
        // The bitmap is copied into the target factory, so the copy passes AssignBitmap's
        // same-factory rule. When that copy fails, CopyInto returns null.
        copy->bitmap_ = bitmap_->CopyInto(factory);
        if (!copy->bitmap_) return nullptr;
    }
    return copy;
}

picojson::value AniFrame::ToJson() const {
    picojson::object o;
    o["Type"] = picojson::value("AniFrame");
    // A frame without a bitmap gets JSON null for "Bitmap"; a bitmap contributes its own
    // description object.
    o["Bitmap"] = bitmap_ ? bitmap_->ToJson() : picojson::value();
    o["TimeType"] = picojson::value(static_cast<std::int64_t>(time_type_));
    o["TimeSecNumerator"] = picojson::value(static_cast<std::int64_t>(sec_numerator_));
    o["TimeSecDenominator"] = picojson::value(static_cast<std::int64_t>(sec_denominator_));
    o["TimeFpsNumerator"] = picojson::value(static_cast<std::int64_t>(fps_numerator_));
    o["TimeFpsDenominator"] = picojson::value(static_cast<std::int64_t>(fps_denominator_));
    return picojson::value(o);
}

}  // namespace qfhost
