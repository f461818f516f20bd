#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// A map from a non-negative integer key to a value, kept as a ten-way tree over the key's
// decimal digits: a key of n digits lives n - 1 levels below the root. Walking visits slots in
// digit order, a slot's value before its subtree, so keys come in the order of their decimal
// texts (1, 10, 100, 11, 2, ...).
template <class T>
class TIntMap {
 public:
  T* find(std::int64_t key) {
    Node* node = &m_root;
    const std::string digits = std::to_string(key);
    if (key < 0) return nullptr;
    for (size_t i = 0; i + 1 < digits.size(); ++i) {
      const int d = digits[i] - '0';
      if (!(node->childMask & (1u << d))) return nullptr;
      node = node->child[d].get();
    }
    const int d = digits.back() - '0';
    return (node->valueMask & (1u << d)) ? &*node->value[d] : nullptr;
  }
  const T* find(std::int64_t key) const { return const_cast<TIntMap*>(this)->find(key); }

  // Stores the value, replacing one already kept under the key. Negative keys are refused.
  bool put(std::int64_t key, T value) {
    if (key < 0) return false;
    Node* node = &m_root;
    const std::string digits = std::to_string(key);
    for (size_t i = 0; i + 1 < digits.size(); ++i) {
      const int d = digits[i] - '0';
      if (!node->child[d]) {
        node->child[d] = std::make_unique<Node>();
        node->childMask |= static_cast<std::uint16_t>(1u << d);
      }
      node = node->child[d].get();
    }
    const int d = digits.back() - '0';
    if (!(node->valueMask & (1u << d))) ++m_count;
    node->value[d] = std::move(value);
    node->valueMask |= static_cast<std::uint16_t>(1u << d);
    return true;
  }

  // Removes the key's value; the path stays (it is cheap and is likely to be used again).
  bool remove(std::int64_t key) {
    if (key < 0) return false;
    Node* node = &m_root;
    const std::string digits = std::to_string(key);
    for (size_t i = 0; i + 1 < digits.size(); ++i) {
      const int d = digits[i] - '0';
      if (!(node->childMask & (1u << d))) return false;
      node = node->child[d].get();
    }
    const int d = digits.back() - '0';
    if (!(node->valueMask & (1u << d))) return false;
    node->value[d].reset();
    node->valueMask &= static_cast<std::uint16_t>(~(1u << d));
    --m_count;
    return true;
  }

  int count() const { return m_count; }

  void clear() {
    m_root = Node();
    m_count = 0;
  }

  // Visits every key and value in decimal-text order.
  void forEach(const std::function<void(std::int64_t key, T& value)>& visit) {
    walk(m_root, 0, visit);
  }

 private:
  struct Node {
    std::unique_ptr<Node> child[10];
    std::optional<T> value[10];
    std::uint16_t childMask = 0;
    std::uint16_t valueMask = 0;
  };

  static void walk(Node& node, std::int64_t prefix,
                   const std::function<void(std::int64_t, T&)>& visit) {
    for (int d = 0; d < 10; ++d) {
      const std::int64_t key = prefix * 10 + d;
      if (node.valueMask & (1u << d)) visit(key, *node.value[d]);
      if (node.childMask & (1u << d)) walk(*node.child[d], key, visit);
    }
  }

  Node m_root;
  int m_count = 0;
};
