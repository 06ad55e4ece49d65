// Plain conversions between VARIANTs and byte vectors, text and lists of integers, and the
// in-memory container carried in a VARIANT byte array (VT_ARRAY|VT_UI1).
#pragma once

#include "basalt/serialization/container.h"

#include "com/variant.h"
#include "kernel/types.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>
#include <vector>

// Stores a new VT_ARRAY|VT_UI1 (one dimension, lower bound 0) holding a copy of the bytes into
// *out, releasing what *out held. False, *out unchanged, when the array cannot be created or
// accessed, when *out cannot be cleared, or for a null out.
bool BinaryToVariant(const std::vector<unsigned char>& bytes, VARIANT* out);
bool BinaryToVariant(const std::vector<char>& bytes, VARIANT* out);

// Replaces bytes with the elements of a VT_ARRAY|VT_UI1 of one dimension (any lower bound). False,
// bytes unchanged, for any other VARIANT (VT_BYREF included) or an array that cannot be read.
// The variant stays the caller's.
bool VariantToBinary(VARIANT variant, std::vector<unsigned char>& bytes);
bool VariantToBinary(VARIANT variant, std::vector<char>& bytes);

// The variant as text: a VT_BSTR as it is (null as empty), any other type through
// VariantChangeType. Always true; raises _com_error with the HRESULT of a failed conversion.
bool VariantToString(const VARIANT& variant, std::wstring& text);

// Stores a new VT_ARRAY|VT_VARIANT (one dimension, lower bound 0) of one VT_I4 per value, in
// order, into *out, releasing what *out held. False, *out unchanged, as for BinaryToVariant.
bool LongListToVariant(const std::vector<LONG>& values, VARIANT* out);

// The in-memory container whose binary form the VT_ARRAY|VT_UI1 holds; empty for any other
// VARIANT. Raises InvalidDataError (or std::length_error / std::bad_alloc) for malformed bytes.
boost::shared_ptr<basalt::Serialization::IContainer> ContainerFromVariantBytes(
    const VARIANT& variant);
