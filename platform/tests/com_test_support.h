// Test doubles shared by the COM tests: reference-counted probe objects and the interfaces they
// implement.
#pragma once

#include "com/ref_counted.h"

namespace test {

// Counts live instances so tests can see every reference released.
class Probe : public platform::RefCounted<IUnknown> {
public:
    explicit Probe(int* alive) : alive_(alive) { ++*alive_; }
    ~Probe() override { --*alive_; }
    // The current reference count.
    ULONG References() {
        AddRef();
        return Release();
    }

private:
    int* alive_;
};

}  // namespace test

// Interfaces for the tests: IShape, ISolid deriving from it, and an unrelated IColor.
struct IShape : IUnknown {
    virtual int Sides() noexcept = 0;
};
struct ISolid : IShape {
    virtual int Faces() noexcept = 0;
};
struct IColor : IUnknown {
    virtual int Hue() noexcept = 0;
};
PLATFORM_INTERFACE(IShape, IUnknown,
                   {0x1C3A0D01, 0x2B4E, 0x4F10, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}});
PLATFORM_INTERFACE(ISolid, IShape,
                   {0x1C3A0D01, 0x2B4E, 0x4F10, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}});
PLATFORM_INTERFACE(IColor, IUnknown,
                   {0x1C3A0D01, 0x2B4E, 0x4F10, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}});

// An interface nothing implements.
struct IDispatchLike : IUnknown {};
PLATFORM_INTERFACE(IDispatchLike, IUnknown,
                   {0x1C3A0D01, 0x2B4E, 0x4F10, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}});

namespace test {

// A cube: ISolid (and so IShape) and IColor, counting live instances.
class Cube : public platform::RefCounted<ISolid, IColor> {
public:
    explicit Cube(int* alive) : alive_(alive) { ++*alive_; }
    ~Cube() override { --*alive_; }
    int Sides() noexcept override { return 4; }
    int Faces() noexcept override { return 6; }
    int Hue() noexcept override { return 120; }
    ULONG References() {
        AddRef();
        return Release();
    }

private:
    int* alive_;
};

}  // namespace test
