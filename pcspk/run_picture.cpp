#include "pcspk/run_picture.h"

#include "pcspk/modules/picture.h"

namespace pcspk {
namespace {

const PictureModule& picture_module() {
  static const PictureModule& module = load_module<PictureModule>(kPictureModule);
  return module;
}

}  // namespace

void load_run_picture() { picture_module(); }

std::vector<uint8_t> draw_run_picture(const RunPicture& p) { return picture_module().draw(p); }

}  // namespace pcspk
