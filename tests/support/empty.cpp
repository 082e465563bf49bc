// Shared test helpers live beside this file.
namespace pictavo::testing_support {}
