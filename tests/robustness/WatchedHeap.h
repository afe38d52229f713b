// The operators new and delete of a program that links qx_test_heap: they count, and fail on request. On
// Linux they also serve the shared libraries, whereas a DLL has operators of its own.
#pragma once

namespace qx::test {

// The blocks that all threads together hold at present.
long LiveBlocks();

// Lets the calling thread make some allocations, and fails the next.
class Shortage {
 public:
  enum Kind {
    Passing,  // only that one
    Lasting,  // and all that follow
  };

  Shortage(Kind kind, int granted) : kind_(kind), left_(granted) {}

  // Lifted also when the call throws, so that whoever reports that can allocate.
  template <typename Call>
  int During(Call call) {
    Impose(this);
    const struct Lift {
      ~Lift() { Impose(nullptr); }
    } lift;
    return call();
  }

  // Marks code, such as a module that ends the process when an allocation fails, that the calling thread
  // enters (true) and leaves (false) and that no shortage reaches. LiveBlocks still counts its blocks.
  static void PassOver(bool inside);

  bool WasFelt() const { return left_ < 0; }
  // For the operators: counts an allocation, and tells whether it is to fail.
  bool Refuses() { return --left_ == -1 || (left_ < 0 && kind_ == Lasting); }

 private:
  static void Impose(Shortage* shortage);

  Kind kind_;
  int left_;
};

}  // namespace qx::test
