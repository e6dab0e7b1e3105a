// The split event tree of the node builder: vertices on the partition, ordered along it.

#include <string.h>

#include "nodebuild.h"

// Keeps events in an unbalanced binary search tree keyed on distance, with the member Nil standing
// for a missing child and for the root's parent. Callers take a node from GetNewNode, fill in its
// distance and pass it to Insert. DeleteAll moves the nodes to the Spare list for reuse; Release
// also frees them.
FEventTree::FEventTree()
	: Root(&Nil), Spare(nullptr)
{
	memset(&Nil, 0, sizeof(Nil));
}

FEventTree::~FEventTree()
{
	Release();
}

void FEventTree::Release()
{
	DeleteAll();
	while (Spare != nullptr)
	{
		FEvent *next = Spare->left;
		delete Spare;
		Spare = next;
	}
}

void FEventTree::DeleteAll()
{
	DeletionTraverser(Root);
	Root = &Nil;
}

// Children first, without recursion: a tree of events inserted in order is a single long branch.
void FEventTree::DeletionTraverser(FEvent *node)
{
	while (node != &Nil)
	{
		if (node->left != &Nil)
		{
			FEvent *child = node->left;
			// Cut before descending, so that the climb back through parent does not enter this
			// child again.
			node->left = &Nil;
			node = child;
		}
		else if (node->right != &Nil)
		{
			FEvent *child = node->right;
			node->right = &Nil;
			node = child;
		}
		else
		{
			FEvent *parent = node->parent;
			node->left = Spare;
			Spare = node;
			node = parent;
		}
	}
}

FEvent *FEventTree::GetNewNode()
{
	FEvent *node;

	if (Spare != nullptr)
	{
		node = Spare;
		Spare = node->left;
	}
	else
	{
		node = new FEvent;
	}
	// A reused node still holds its old distance and vertex; Insert resets only the links.
	node->frontSeg = 0xFFFFFFFFu;
	return node;
}

void FEventTree::Insert(FEvent *z)
{
	FEvent *y = &Nil;
	FEvent *x = Root;

	while (x != &Nil)
	{
		y = x;
		x = z->distance < x->distance ? x->left : x->right;
	}
	z->parent = y;
	if (y == &Nil)
	{
		Root = z;
	}
	else if (z->distance < y->distance)
	{
		y->left = z;
	}
	else
	{
		y->right = z;
	}
	z->left = &Nil;
	z->right = &Nil;
}

FEvent *FEventTree::Successor(FEvent *event) const
{
	if (event->right != &Nil)
	{
		event = event->right;
		while (event->left != &Nil)
		{
			event = event->left;
		}
		return event;
	}
	// Without a right subtree, climb until arriving from a left child: after inserting 5, 3, 4,
	// event 4 climbs past 3 to 5, and 5 yields &Nil.
	FEvent *y = event->parent;
	while (y != &Nil && event == y->right)
	{
		event = y;
		y = y->parent;
	}
	return y;
}

FEvent *FEventTree::Predecessor(FEvent *event) const
{
	if (event->left != &Nil)
	{
		event = event->left;
		while (event->right != &Nil)
		{
			event = event->right;
		}
		return event;
	}
	FEvent *y = event->parent;
	while (y != &Nil && event == y->left)
	{
		event = y;
		y = y->parent;
	}
	return y;
}

FEvent *FEventTree::FindEvent(double key) const
{
	FEvent *node = Root;

	while (node != &Nil)
	{
		// Compared without tolerance, so the key must be computed exactly as the stored distance
		// was.
		if (node->distance == key)
		{
			return node;
		}
		node = node->distance > key ? node->left : node->right;
	}
	return nullptr;
}

FEvent *FEventTree::GetMinimum()
{
	FEvent *node = Root;

	if (node == &Nil)
	{
		return nullptr;
	}
	while (node->left != &Nil)
	{
		node = node->left;
	}
	return node;
}
