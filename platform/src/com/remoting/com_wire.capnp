# Wire form of COM calls between processes: interface references are capabilities, arguments
# and out values are lists of values, VARIANTs keep their type in the union's branch.
@0xb817a271a17e0674;

$import "/capnp/c++.capnp".namespace("platform::remoting::wire");

# A BSTR: its bytes as stored (the byte count may be odd); absent for a null BSTR.
struct Bstr {
  bytes @0 :Data;
}

# An interface pointer: the IID it was passed as and the object; a null pointer has no object.
struct Object {
  iid @0 :Data;
  object @1 :ComObject;
}

struct Bound {
  elements @0 :UInt32;
  lowerBound @1 :Int32;
}

# A SAFEARRAY: bounds leftmost dimension first, elements in column-major order.
struct SafeArray {
  bounds @0 :List(Bound);
  union {
    variants @1 :List(Variant);
    bstrs @2 :List(Bstr);
    bytes @3 :Data;
  }
}

struct Variant {
  union {
    empty @0 :Void;
    nullValue @1 :Void;
    int16 @2 :Int16;
    int32 @3 :Int32;
    float32 @4 :Float32;
    float64 @5 :Float64;
    currency @6 :Int64;
    date @7 :Float64;
    bstr @8 :Bstr;
    dispatch @9 :Object;
    error @10 :Int32;
    boolean @11 :Bool;
    unknown @12 :Object;
    int8 @13 :Int8;
    uint8 @14 :UInt8;
    uint16 @15 :UInt16;
    uint32 @16 :UInt32;
    int64 @17 :Int64;
    uint64 @18 :UInt64;
    intValue @19 :Int32;
    uintValue @20 :UInt32;
    array @21 :SafeArray;
  }
}

# One argument or out value, in the kind the interface table gives its parameter.
struct Value {
  union {
    none @0 :Void;
    signed @1 :Int64;
    unsigned @2 :UInt64;
    bstr @3 :Bstr;
    guid @4 :Data;
    variant @5 :Variant;
    object @6 :Object;
    bytes @7 :Data;
  }
}

struct ValueList {
  values @0 :List(Value);
}

# `identity` names the caller on a connection that authenticates its callers: a number that
# `RemoteHost.login` gave on the same connection (0 elsewhere).
interface ComObject {
  # Calls method `method` (0 is the first after IUnknown's) of interface `iid`.
  call @0 (iid :Data, method :UInt16, args :List(Value), identity :UInt32)
      -> (result :Int32, outs :List(Value));
  queryInterface @1 (iid :Data, identity :UInt32) -> (result :Int32, object :ComObject);
}

# What a server of other computers offers first, inside TLS: logins and class objects.
interface RemoteHost {
  # Checks an account (no password: the caller's own user, for callers on the same computer);
  # on success a number naming that identity on this connection.
  login @0 (user :Text, domain :Text, password :Data, hasPassword :Bool)
      -> (result :Int32, identity :UInt32);
  # The class object of `clsid` as `iid`, for a logged-in identity.
  getClassObject @1 (identity :UInt32, clsid :Data, iid :Data)
      -> (result :Int32, object :ComObject);
}
