// A test program is not the engine, so the read worker it would start as itself must be
// the built engine instead. Every test program that loads a file links this.
#include <gtest/gtest.h>

#include "isolate.h"

namespace {

class WorkerIsEngine : public ::testing::Environment {
  public:
    void SetUp() override { quorvel::isolate::set_worker_program(QUORVEL_ENGINE_PATH); }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new WorkerIsEngine);

}  // namespace
