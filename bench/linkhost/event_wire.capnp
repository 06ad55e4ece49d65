# The plain RPC interfaces the event reaction benchmark compares the console's connection with:
# a task store that announces each rename to the sinks subscribed to it.
@0xd3a3d1c4b300d205;

$import "/capnp/c++.capnp".namespace("bench::events");

interface Sink {
  onEvent @0 (type :Int32, data :Data) -> ();
}

interface Tasks {
  subscribe @0 (sink :Sink) -> ();
  rename @1 (id :Data, name :Text) -> ();
  read @2 (id :Data) -> (data :Data);
}
