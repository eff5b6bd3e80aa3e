// The factory: handles, creation and the release of everything it owns.
#include <string>

#include <gtest/gtest.h>

#include "host/lib/qfhost.h"

namespace {

using qfhost::AsBitmap;
using qfhost::AsPicture;
using qfhost::Bitmap;
using qfhost::Factory;
using qfhost::Picture;
using qfhost::PixelFormat;

// A handle is the object's own address. A lookup returns the object only when this factory owns an
// object of the requested kind there.
TEST(FactoryTest, HandlesAreTheObjectsOwnAddresses) {
    Factory factory;
    Picture* picture = factory.NewLayerPicture(4, 4);
    qfhost::Document* document = factory.NewDocument("/tmp/x.png");
    EXPECT_EQ(factory.GetPicture(Factory::HandleOf(picture)), picture);
    EXPECT_EQ(factory.GetDocument(Factory::HandleOf(document)), document);
    // HandleString is that address written in decimal.
    EXPECT_EQ(Factory::HandleString(picture), std::to_string(reinterpret_cast<std::uintptr_t>(picture)));

    // Null, unknown addresses and objects of the wrong kind give null.
    int local = 0;
    EXPECT_EQ(factory.GetPicture(nullptr), nullptr);
    EXPECT_EQ(factory.GetDocument(nullptr), nullptr);
    EXPECT_EQ(factory.GetPicture(&local), nullptr);
    EXPECT_EQ(factory.GetPicture(document), nullptr);
    EXPECT_EQ(factory.GetDocument(picture), nullptr);
    Factory other;
    // Objects owned by another factory are unknown here.
    EXPECT_EQ(other.GetPicture(Factory::HandleOf(picture)), nullptr);
}

TEST(FactoryTest, CreatePictureHoldsTheGivenBitmap) {
    Factory factory;
    // CreateBitmap takes the width, height and bits per pixel. The picture holds the given bitmap
    // itself, since GetBitmap returns the same pointer.
    auto* bitmap = AsBitmap(factory.CreateBitmap(3, 2, 24, 0));
    auto* picture = AsPicture(factory.CreatePicture(bitmap));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetType(), "SINGLE");
    EXPECT_EQ(picture->GetBitmap(), bitmap);
    EXPECT_EQ(picture->GetCanvasWidth(), 3);
    // A null bitmap and a bitmap owned by another factory are both refused.
    EXPECT_EQ(factory.CreatePicture(nullptr), nullptr);
    Factory other;
    EXPECT_EQ(factory.CreatePicture(other.MakeBitmap(1, 1, PixelFormat::kRgb24)), nullptr);

    // CreateLayer makes a bitmap layer that has no bitmap yet.
    auto* layer = qfhost::AsLayer(factory.CreateLayer());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetType(), "BITMAP");
    EXPECT_EQ(layer->GetBitmap(), nullptr);
}

TEST(FactoryTest, ReleaseFreesEverythingAndTheFactoryStaysUsable) {
    // The count is taken before the factory exists, so after Release it must return to this value.
    const long blocksBefore = qfhost::DibBlock::LiveCount();
    Factory factory;
    Picture* picture = factory.NewLayerPicture(8, 8);
    picture->AddLayer(factory.NewBitmapLayer("a", factory.MakeBitmap(8, 8, PixelFormat::kRgba32)));
    picture->GetBitmap();                // merged image
    picture->GetMipmap(2);               // mipmap
    picture->Duplicate();                // copies
    picture->ApplyFilter("Invert", "");  // filtered copy
    factory.NewDocument("doc");
    factory.NewAnimationPicture(2, 2)->AddAniFrame();
    // Each call above adds objects to the factory, more than ten in all.
    EXPECT_GT(factory.object_count(), 10u);

    // Release frees every owned object and counts the call.
    factory.Release();
    EXPECT_EQ(factory.release_count(), 1);
    EXPECT_EQ(factory.object_count(), 0u);
    EXPECT_TRUE(factory.log().Empty());  // off by default

    // Usable again; ids start over.
    auto* bitmap = AsBitmap(factory.CreateBitmap(1, 1, 32, 0));
    ASSERT_NE(bitmap, nullptr);
    // After Release, the per-kind ids restart at 1.
    EXPECT_EQ(bitmap->id(), 1);
    EXPECT_EQ(qfhost::DibBlock::LiveCount(), blocksBefore);
}  // the destructor frees the new bitmap; valgrind/ASan see no double free

TEST(FactoryTest, ObjectsCanOutliveReleaseWhenAsked) {
    Factory factory;
    // With free_on_release off, Release is still counted but keeps the objects, here the bitmap
    // and its picture.
    factory.set_free_on_release(false);
    Picture* picture = factory.NewSinglePicture(factory.MakeBitmap(2, 2, PixelFormat::kRgb24));
    factory.Release();
    EXPECT_EQ(factory.release_count(), 1);
    EXPECT_EQ(picture->GetCanvasWidth(), 2);  // still alive
    EXPECT_EQ(factory.object_count(), 2u);
}

TEST(FactoryTest, AMemoryBudgetBoundsAllBitmapsTogether) {
    Factory factory;
    // The default budget is 2 GiB, 2 << 30 bytes.
    EXPECT_EQ(factory.memory_budget(), std::uint64_t{2} << 30);
    // A 24-bit bitmap is counted at 4 bytes per pixel, so three 100 x 100 bitmaps use 120000
    // bytes, the whole budget.
    factory.set_memory_budget(100 * 100 * 4 * 3);  // three 100 x 100 bitmaps
    IQFBitmap* a = factory.CreateBitmap(100, 100, 24, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->Duplicate(), nullptr);
    EXPECT_NE(a->Resize(100, 100, "nearest"), nullptr);
    EXPECT_EQ(a->Duplicate(), nullptr);  // the fourth would exceed the budget
    // Once the budget is used up, even a 1 x 1 bitmap is refused.
    EXPECT_EQ(factory.CreateBitmap(1, 1, 8, 0), nullptr);
    EXPECT_EQ(factory.bitmap_bytes(), 120000u);
    factory.Release();
    // Release brings the counted bytes back to 0, so new bitmaps fit again.
    EXPECT_EQ(factory.bitmap_bytes(), 0u);
    EXPECT_NE(factory.CreateBitmap(100, 100, 32, 0), nullptr);
}

TEST(FactoryTest, IdsCountPerKind) {
    Factory factory;
    Bitmap* b1 = factory.MakeBitmap(1, 1, PixelFormat::kRgb24);
    Picture* p1 = factory.NewSinglePicture(b1);
    // A copy counts as a new bitmap, and each kind numbers its objects separately.
    Bitmap* b2 = b1->Copy();
    EXPECT_EQ(b1->core().label(), "Bitmap#1");
    EXPECT_EQ(b2->core().label(), "Bitmap#2");
    EXPECT_EQ(p1->core().label(), "Picture#1");
    EXPECT_EQ(factory.MakeLayer()->core().label(), "Layer#1");
    EXPECT_EQ(factory.MakeAniFrame()->core().label(), "AniFrame#1");
    EXPECT_EQ(factory.NewDocument("")->core().label(), "Document#1");
    EXPECT_EQ(qfhost::LabelOf(nullptr), "null");
}

}  // namespace
