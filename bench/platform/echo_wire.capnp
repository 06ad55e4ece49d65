# The plain RPC interface that the remote call benchmark compares COM proxies with.
@0xd3c1a0f4b2e65a17;

$import "/capnp/c++.capnp".namespace("bench::wire");

interface Echo {
  null @0 () -> (result :Int32);
  bytes @1 (data :Data) -> (result :Int32, data :Data);
}
