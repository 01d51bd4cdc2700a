/*
 * Checks the targets of a whole command before writing to any, then stages the outputs and commits
 * them in the order they were added.
 */
#include "pcspk/output_set.h"

#include <memory>

namespace pcspk {

void OutputSet::add(const std::string& path, std::vector<uint8_t> bytes, std::optional<ChosenName> chosen) {
  pending_.push_back({path, std::move(bytes), std::move(chosen)});
}

void OutputSet::commit() {
  // On a throw, the destructors of these remove the temporaries not yet committed.
  std::vector<std::unique_ptr<OutputFile>> files;
  for (auto& p : pending_) files.push_back(std::make_unique<OutputFile>(p.path, std::move(p.chosen)));
  for (bool streams : {false, true})
    for (std::size_t i = 0; i < files.size(); ++i)
      if (files[i]->is_stream() == streams) files[i]->stage(pending_[i].bytes);
  for (auto& f : files) f->commit();
  pending_.clear();
}

}  // namespace pcspk
