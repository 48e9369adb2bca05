// Bringing lost surfaces back: the primary page first, then the world objects
// in index order, stopping at the first that cannot be restored.
#include <gtest/gtest.h>

#include "app/tfrmdd.h"
#include "platform/headless/headless_platform.h"

namespace hk {
namespace {

// A window with its display set up and three objects holding surfaces, the
// middle one without.
struct Pages {
  // The form is built from the platform, so the platform stands first: members are constructed in
  // declaration order and destroyed in reverse.
  HeadlessPlatform platform;
  TfrmDD form{platform};
  Pages() {
    EXPECT_EQ(DirectDrawCreateEx(platform, form.DirectDraw), DD_OK);
    form.DirectDraw->SetCooperativeLevel(DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    form.DirectDraw->SetDisplayMode(kScreenWidth, kScreenHeight, 16, 0, 0);
    form.DirectDraw->CreatePrimarySurface(1, form.PrimarySurface);
    // The back page is obtained from the primary, so the primary has to exist by now.
    form.DirectDraw->GetAttachedSurface(form.PrimarySurface, form.BackBuffer);
  }
  void AddObjects() {
    form.Objects.resize(4);
    form.ObjectCount = 4;
    // Index 1 is passed over and keeps an empty Surface, so a walk over the four entries meets a
    // gap between 0 and 2.
    for (int i : {0, 2, 3}) form.DirectDraw->CreateSurface(8, 8, form.Objects[static_cast<std::size_t>(i)].Surface);
  }
};

TEST(RestoreSurfaces, PrimaryFirstThenObjectsInOrderUntilTheFirstFailure) {
  Pages p;
  p.AddObjects();
  p.form.DirectDraw->LoseAllSurfaces();
  // Only entry 2 refuses. Entry 0 lies before it and entry 3 after it with no failure set, so 3
  // staying lost shows that the walk stopped.
  p.form.Objects[2].Surface->SetRestoreFailure(E_OUTOFMEMORY_CODE);

  EXPECT_EQ(p.form.RestoreSurfaces(), E_OUTOFMEMORY_CODE);
  EXPECT_FALSE(p.form.PrimarySurface->IsLost());
  EXPECT_FALSE(p.form.BackBuffer->IsLost()) << "the back page comes back with the primary";
  EXPECT_FALSE(p.form.Objects[0].Surface->IsLost());
  EXPECT_TRUE(p.form.Objects[2].Surface->IsLost());
  EXPECT_TRUE(p.form.Objects[3].Surface->IsLost()) << "later entries are not tried";
}

TEST(RestoreSurfaces, AFailingPrimaryStopsBeforeTheObjects) {
  Pages p;
  p.AddObjects();
  p.form.DirectDraw->LoseAllSurfaces();
  p.form.PrimarySurface->SetRestoreFailure(DDERR_SURFACELOST);
  EXPECT_EQ(p.form.RestoreSurfaces(), DDERR_SURFACELOST);
  EXPECT_TRUE(p.form.Objects[0].Surface->IsLost());
}

TEST(RestoreSurfaces, EmptyEntriesAreSkippedAndEverySurfaceComesBack) {
  Pages p;
  p.AddObjects();
  SurfaceRef background;
  // Held only by this local reference and never put in form.Objects.
  p.form.DirectDraw->CreateSurface(640, 440, background);
  background->Set(3, 3, 0xBEEF);
  p.form.DirectDraw->LoseAllSurfaces();
  EXPECT_EQ(p.form.RestoreSurfaces(), DD_OK);
  for (int i : {0, 2, 3}) EXPECT_FALSE(p.form.Objects[static_cast<std::size_t>(i)].Surface->IsLost());
  // Surfaces outside the objects come back as well, pictures kept.
  EXPECT_FALSE(background->IsLost());
  EXPECT_EQ(background->At(3, 3), 0xBEEF);
}

TEST(FlipPages, AFailedFlipLeavesTheScreenAndReturnsTheRestoreResult) {
  Pages p;
  p.form.BackBuffer->Fill(0x0F0F);
  ASSERT_EQ(p.form.FlipPages(), DD_OK);
  EXPECT_EQ(p.platform.LastPresentedPage().At(0, 0), 0x0F0F);
  EXPECT_EQ(p.form.FlipCount, 1u);

  // A colour other than the 0x0F0F already shown, so a page presented by mistake would be noticed.
  p.form.BackBuffer->Fill(0x00FF);
  p.form.DirectDraw->LoseAllSurfaces();
  // The lost surfaces make the flip fail, and this makes the restore after it fail too; that
  // second result is what FlipPages returns.
  p.form.PrimarySurface->SetRestoreFailure(DDERR_SURFACELOST);
  EXPECT_EQ(p.form.FlipPages(), DDERR_SURFACELOST);
  EXPECT_EQ(p.platform.LastPresentedPage().At(0, 0), 0x0F0F) << "the screen stays as it was";
  EXPECT_EQ(p.form.FlipCount, 1u);

  // DD_OK takes the set failure away. The surfaces are still lost from above, so this call has to
  // restore them before it can succeed.
  p.form.PrimarySurface->SetRestoreFailure(DD_OK);
  EXPECT_EQ(p.form.FlipPages(), DD_OK) << "the flip restored the surfaces";
}

// The screen shows the visible page where it is (no copy per frame), and the
// back page holds what was shown before, as a flip of two pages leaves it.
TEST(FlipPages, TheScreenShowsTheVisiblePageItselfAndTheBackPageTheOneBefore) {
  Pages p;
  p.form.BackBuffer->Fill(0x1111);
  ASSERT_EQ(p.form.FlipPages(), DD_OK);
  p.form.BackBuffer->Fill(0x2222);
  ASSERT_EQ(p.form.FlipPages(), DD_OK);
  EXPECT_EQ(p.platform.LastPresentedPage().Data(), p.form.PrimarySurface->Data());
  EXPECT_EQ(p.platform.LastPresentedPage().At(5, 5), 0x2222);
  EXPECT_EQ(p.form.BackBuffer->At(5, 5), 0x1111);
  p.form.BackBuffer->Fill(0x3333);
  EXPECT_EQ(p.platform.LastPresentedPage().At(5, 5), 0x2222) << "drawing the next page leaves the shown one";
  EXPECT_EQ(p.platform.PresentCount(), 2u);
}

}  // namespace
}  // namespace hk
